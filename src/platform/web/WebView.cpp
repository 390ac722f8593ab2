/*
 * Wraps a QtWebEngine view in a private Impl that owns its profile, page and view. Its cookies are
 * kept in step with the process's CookieStore in both directions. The page forwards main-frame
 * navigation requests, and Impl forwards load status changes, to the delegate. A certificate error
 * is accepted only when the chain verifies against the configured CA file. Impl's `cookies`
 * mirrors what the browser reports through its added and removed signals, so deletions can be
 * matched against a known list.
 */
#include "platform/web/WebView.h"

#include <QApplication>
#include <QDateTime>
#include <QNetworkCookie>
#include <QPointer>
#include <QSslCertificate>
#include <QWebEngineCertificateError>
#include <QWebEngineCookieStore>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <algorithm>
#include <functional>
#include <vector>

#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/transport/CookieStore.h"
#include "platform/web/CertificateCheck.h"

namespace plastinka::inline platform::inline web {
namespace {

// QtWebEngine navigation kinds with no counterpart here, such as typed or redirected loads, become
// Other.
NavigationType navigationType(QWebEnginePage::NavigationType type) {
    switch (type) {
        case QWebEnginePage::NavigationTypeLinkClicked:
            return NavigationType::LinkClicked;
        case QWebEnginePage::NavigationTypeFormSubmitted:
            return NavigationType::FormSubmitted;
        case QWebEnginePage::NavigationTypeBackForward:
            return NavigationType::BackForward;
        case QWebEnginePage::NavigationTypeReload:
            return NavigationType::Reload;
        default:
            return NavigationType::Other;
    }
}

// A cookie matches a domain when it is the domain's own or a subdomain's,
// with or without the leading dot.
bool inDomain(const QString& cookieDomain, const QString& domain) {
    // Leading dots are dropped and the match ignores case. So ".example.com" and
    // "login.example.com" both match "example.com", but "badexample.com" does not, because the
    // suffix must begin with a dot.
    QString bare = cookieDomain.startsWith('.') ? cookieDomain.mid(1) : cookieDomain;
    QString wanted = domain.startsWith('.') ? domain.mid(1) : domain;
    return bare.compare(wanted, Qt::CaseInsensitive) == 0 ||
           bare.endsWith('.' + wanted, Qt::CaseInsensitive);
}

Cookie toStoreCookie(const QNetworkCookie& cookie) {
    Cookie out;
    out.domain = cookie.domain().toStdString();
    out.name = QString::fromUtf8(cookie.name()).toStdString();
    out.value = QString::fromUtf8(cookie.value()).toStdString();
    out.path = cookie.path().isEmpty() ? "/" : cookie.path().toStdString();
    // An expiry of 0 marks a session cookie in the store, and pushStoreCookies reads it back the
    // same way.
    out.expires = cookie.isSessionCookie() ? 0 : cookie.expirationDate().toSecsSinceEpoch();
    out.secure = cookie.isSecure();
    out.httpOnly = cookie.isHttpOnly();
    return out;
}

}  // namespace

class WebView::Impl {
  public:
    class Page final : public QWebEnginePage {
      public:
        Page(QWebEngineProfile* profile, Impl& owner) : QWebEnginePage(profile), owner_(owner) {}

      protected:
        bool acceptNavigationRequest(const QUrl& url, NavigationType type,
                                     bool isMainFrame) override {
            // Subframe loads, and any load while no delegate is set, always go ahead.
            if (!isMainFrame || !owner_.delegate) return true;
            return owner_.delegate->shouldStartLoadWithRequest(
                owner_.self, url.toString(QUrl::FullyEncoded).toStdString(), navigationType(type));
        }

      private:
        Impl& owner_;
    };

    // The profile is configured and its cookies bridged before the page exists, so the store's
    // cookies are pushed before any page is loaded.
    Impl(WebView& owner, WebViewSettings s, QWidget* parent) : self(owner), settings(std::move(s)) {
        // The profile has no Qt parent; ~Impl deletes it last.
        profile = new QWebEngineProfile(QString::fromStdString(settings.profileName));
        std::string storage = settings.storagePath.empty()
                                  ? (files::cacheDirectoryPath() / "web").string()
                                  : settings.storagePath;
        profile->setPersistentStoragePath(QString::fromStdString(storage));
        profile->setCachePath(QString::fromStdString(storage + "/cache"));
        // The HTTP cache stays in memory, so the cache path names a folder that this cache type
        // does not write.
        profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        // Either the process's CookieStore is the one lasting record of
        // cookies, or (a web view in a process of its own) the profile is.
        profile->setPersistentCookiesPolicy(settings.persistentCookies
                                                ? QWebEngineProfile::ForcePersistentCookies
                                                : QWebEngineProfile::NoPersistentCookies);
        bridgeCookies();

        page = new Page(profile, *this);
        // The page is the connection's context, so the connection ends when the page is deleted.
        QObject::connect(page, &QWebEnginePage::loadingChanged, page,
                         [this](const QWebEngineLoadingInfo& info) { loadingChanged(info); });
        QObject::connect(
            page, &QWebEnginePage::certificateError, page,
            [this](const QWebEngineCertificateError& error) { certificateError(error); });
        // The view is parented to `parent`, which may delete it first; QPointer then reads null.
        view = new QWebEngineView(parent);
        view->setPage(page);
    }

    ~Impl() {
        // No delegate is told about load changes that teardown may still emit.
        delegate = nullptr;
        // The page must go before its profile.
        if (view) view->setPage(nullptr);
        // Deleting a null pointer does nothing, which covers a view that its parent already
        // deleted.
        delete view.data();
        delete page;
        delete profile;
    }

    void bridgeCookies() {
        QWebEngineCookieStore* store = profile->cookieStore();
        // With the profile as context, both cookie connections end when the profile is deleted.
        QObject::connect(store, &QWebEngineCookieStore::cookieAdded, profile,
                         [this](const QNetworkCookie& cookie) {
                             // A cookie with the same name, domain and path is replaced, so the
                             // mirror holds one copy of each identifier.
                             cookies.erase(std::remove_if(cookies.begin(), cookies.end(),
                                                          [&](const QNetworkCookie& c) {
                                                              return c.hasSameIdentifier(cookie);
                                                          }),
                                           cookies.end());
                             cookies.push_back(cookie);
                             CookieStore::shared().setCookie(toStoreCookie(cookie));
                         });
        QObject::connect(store, &QWebEngineCookieStore::cookieRemoved, profile,
                         [this](const QNetworkCookie& cookie) {
                             cookies.erase(std::remove_if(cookies.begin(), cookies.end(),
                                                          [&](const QNetworkCookie& c) {
                                                              return c.hasSameIdentifier(cookie);
                                                          }),
                                           cookies.end());
                             // The store has no single delete: an expired copy
                             // replaces the cookie and is dropped.
                             Cookie gone = toStoreCookie(cookie);
                             gone.expires = 1;
                             CookieStore::shared().setCookie(gone);
                         });
        // The store's cookies are pushed here, once at creation; syncFromCookieStore repeats this
        // later.
        pushStoreCookies();
    }

    void pushStoreCookies() {
        QWebEngineCookieStore* store = profile->cookieStore();
        for (const Cookie& cookie : CookieStore::shared().cookies()) {
            QNetworkCookie qt(QByteArray::fromStdString(cookie.name),
                              QByteArray::fromStdString(cookie.value));
            qt.setPath(QString::fromStdString(cookie.path));
            qt.setSecure(cookie.secure);
            qt.setHttpOnly(cookie.httpOnly);
            if (cookie.expires > 0) {
                qt.setExpirationDate(QDateTime::fromSecsSinceEpoch(cookie.expires));
            }
            QUrl origin;
            if (!cookie.domain.empty() && cookie.domain[0] == '.') {
                qt.setDomain(QString::fromStdString(cookie.domain));
            } else {
                // A host-only cookie is set through its origin.
                origin = QUrl(QString::fromStdString((cookie.secure ? "https://" : "http://") +
                                                     cookie.domain + "/"));
            }
            store->setCookie(qt, origin);
        }
    }

    // Turns the page's load status into delegate calls; nothing is reported while no delegate is
    // set.
    void loadingChanged(const QWebEngineLoadingInfo& info) {
        if (!delegate) return;
        switch (info.status()) {
            case QWebEngineLoadingInfo::LoadStartedStatus:
                delegate->webViewDidStartLoad(self);
                break;
            case QWebEngineLoadingInfo::LoadSucceededStatus:
                delegate->webViewDidFinishLoad(self);
                break;
            case QWebEngineLoadingInfo::LoadFailedStatus:
                // An HTTP error status still brings a page, and its address
                // is what the sign-in flow looks at.
                if (info.errorDomain() == QWebEngineLoadingInfo::HttpErrorDomain ||
                    info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
                    delegate->webViewDidFinishLoad(self);
                } else {
                    // The record carries QtWebEngine's error code and text, with the failed
                    // address under "address".
                    ErrorRecord error;
                    error.domain = "WebViewErrorDomain";
                    error.code = info.errorCode();
                    error.description = info.errorString().toStdString();
                    error.userInfo["address"] =
                        info.url().toString(QUrl::FullyEncoded).toStdString();
                    log::warning("Web view: cannot load " + error.userInfo["address"] + ": " +
                                 error.description);
                    delegate->didFailLoadWithError(self, error);
                }
                break;
            case QWebEngineLoadingInfo::LoadStoppedStatus:
                // Stopped for a newer load, which reports on its own.
                break;
        }
    }

    void certificateError(const QWebEngineCertificateError& error) {
        // A copy is made because accepting or rejecting cannot be done through the const
        // reference.
        QWebEngineCertificateError decision = error;
        std::vector<std::string> chain;
        // Each certificate is passed as DER, in the order given; chainsToAuthority takes the first
        // as the leaf.
        for (const QSslCertificate& certificate : error.certificateChain()) {
            QByteArray der = certificate.toDer();
            chain.emplace_back(der.constData(), static_cast<std::size_t>(der.size()));
        }
        std::string host = error.url().host().toStdString();
        std::string why;
        // A non-overridable error is refused without the check, so `why` stays empty and the log
        // line has no parenthesis.
        if (error.isOverridable() && web::chainsToAuthority(chain, host, settings.caFile, &why)) {
            log::info("Web view: accepting the certificate of " + host +
                      ", issued by the configured CA");
            decision.acceptCertificate();
        } else {
            log::warning("Web view: refusing the certificate of " + host + ": " +
                         error.description().toStdString() + (why.empty() ? "" : " (" + why + ")"));
            decision.rejectCertificate();
        }
    }

    // Deletes every mirrored cookie that `match` accepts, giving host-only cookies the same origin
    // URL as pushStoreCookies. It walks a copy, since cookieRemoved erases from `cookies`.
    void deleteMatching(const std::function<bool(const QNetworkCookie&)>& match) {
        QWebEngineCookieStore* store = profile->cookieStore();
        for (const QNetworkCookie& cookie : std::vector<QNetworkCookie>(cookies)) {
            if (!match(cookie)) continue;
            QUrl origin;
            if (!cookie.domain().startsWith('.')) {
                origin = QUrl((cookie.isSecure() ? "https://" : "http://") + cookie.domain() + "/");
            }
            store->deleteCookie(cookie, origin);
        }
    }

    WebView& self;
    WebViewSettings settings;
    WebViewDelegate* delegate = nullptr;
    QWebEngineProfile* profile = nullptr;
    Page* page = nullptr;
    QPointer<QWebEngineView> view;
    std::vector<QNetworkCookie> cookies;  // what the browser holds now
};

WebView::WebView(WebViewSettings settings, QWidget* parent)
    : impl_(std::make_unique<Impl>(*this, std::move(settings), parent)) {}

WebView::~WebView() = default;

// Null once the parent has deleted the view.
QWidget* WebView::widget() const { return impl_->view.data(); }
void WebView::setDelegate(WebViewDelegate* delegate) { impl_->delegate = delegate; }

void WebView::loadRequest(const std::string& url) {
    impl_->page->load(QUrl(QString::fromStdString(url)));
}

void WebView::goBack() { impl_->page->triggerAction(QWebEnginePage::Back); }
// True when the page's Back action is enabled.
bool WebView::canGoBack() const { return impl_->page->action(QWebEnginePage::Back)->isEnabled(); }
void WebView::reload() { impl_->page->triggerAction(QWebEnginePage::Reload); }
void WebView::stopLoading() { impl_->page->triggerAction(QWebEnginePage::Stop); }
bool WebView::isLoading() const { return impl_->page->isLoading(); }

std::string WebView::requestURL() const {
    QUrl url = impl_->page->url();
    // An empty address gives an empty string, not the text of an empty URL.
    return url.isEmpty() ? std::string() : url.toString(QUrl::FullyEncoded).toStdString();
}

void WebView::deleteCookiesForDomain(const std::string& domain) {
    // The store is cleared first, then the browser's matching cookies, found with inDomain; each
    // browser removal also reaches the store through cookieRemoved.
    CookieStore::shared().deleteCookiesForDomain(domain);
    QString wanted = QString::fromStdString(domain);
    impl_->deleteMatching([&](const QNetworkCookie& c) { return inDomain(c.domain(), wanted); });
}

void WebView::deleteAllCookies() {
    CookieStore::shared().deleteAllCookies();
    impl_->profile->cookieStore()->deleteAllCookies();
}

// Makes the browser match the store in two steps. First it deletes each browser cookie whose
// domain, name and path, with an empty path read as "/", the store no longer holds. Then it pushes
// every store cookie again, so changed values replace the browser's.
void WebView::syncFromCookieStore() {
    std::vector<Cookie> held = CookieStore::shared().cookies();
    auto inStore = [&](const QNetworkCookie& c) {
        return std::any_of(held.begin(), held.end(), [&](const Cookie& k) {
            return QString::fromStdString(k.domain) == c.domain() &&
                   QString::fromStdString(k.name) == QString::fromUtf8(c.name()) &&
                   QString::fromStdString(k.path) == (c.path().isEmpty() ? "/" : c.path());
        });
    };
    impl_->deleteMatching([&](const QNetworkCookie& c) { return !inStore(c); });
    impl_->pushStoreCookies();
}

// The attribute has to be set before the QApplication is made.
void WebView::prepareApplication() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

}  // namespace plastinka::platform::web
