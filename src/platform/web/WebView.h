#pragma once

#include <memory>
#include <string>

#include "platform/ErrorRecord.h"

class QWidget;

namespace plastinka::inline platform::inline web {

class WebView;

// How a page load came about, numbered as the logic knows them.
enum class NavigationType {
    LinkClicked = 0,
    FormSubmitted = 1,
    BackForward = 2,
    Reload = 3,
    FormResubmitted = 4,
    Other = 5,
};

// Told about the page loads of a web view, on the main thread.
class WebViewDelegate {
  public:
    virtual ~WebViewDelegate() = default;
    // Whether a main-frame load may go ahead; every load by default.
    virtual bool shouldStartLoadWithRequest(WebView& webView, const std::string& url,
                                            NavigationType type) {
        (void)webView, (void)url, (void)type;
        return true;
    }
    virtual void webViewDidStartLoad(WebView& webView) { (void)webView; }
    // A page arrived, whatever its HTTP status: look at requestURL().
    virtual void webViewDidFinishLoad(WebView& webView) { (void)webView; }
    // The page could not be fetched at all (no connection, a refused
    // certificate, ...).
    virtual void didFailLoadWithError(WebView& webView, const ErrorRecord& error) {
        (void)webView, (void)error;
    }
};

struct WebViewSettings {
    // The browser profile: named, so not off the record. Its cookies are
    // those of the process's CookieStore (kept in step both ways); it keeps
    // none of its own on disk unless `persistentCookies` is set.
    std::string profileName = "plastinka";
    // Where the profile keeps its other data; empty for
    // <the user's cache directory>/plastinka/web. Never the documents
    // folder: browser data is not the user's.
    std::string storagePath;
    // The profile keeps its cookies (session ones too) in its own folder, so
    // that a page shown by a later process still knows them. For a web view
    // that lives in a process of its own, whose CookieStore dies with it.
    bool persistentCookies = false;
    // A certificate authority (PEM) whose certificates are accepted besides
    // the system's; empty for none. Nothing else is ever accepted.
    std::string caFile;
};

// The sign-in page's web view, on QtWebEngine. Chromium is heavy (hundreds
// of megabytes): make the view when sign-in is needed and destroy it right
// after. Main thread only. Call prepareApplication() before the
// QApplication is made.
class WebView {
  public:
    explicit WebView(WebViewSettings settings = {}, QWidget* parent = nullptr);
    ~WebView();

    // The widget to place on screen; it stays owned by this object (a parent
    // may still delete it first).
    QWidget* widget() const;

    void setDelegate(WebViewDelegate* delegate);
    void loadRequest(const std::string& url);
    void goBack();
    bool canGoBack() const;
    void reload();
    void stopLoading();
    bool isLoading() const;

    // The address of the page shown (after redirects, with its fragment);
    // empty before the first load.
    std::string requestURL() const;

    // Deletes cookies here and in the process's CookieStore alike: those of
    // `domain` and its subdomains, or all.
    void deleteCookiesForDomain(const std::string& domain);
    void deleteAllCookies();

    // Makes the browser's cookies those of the CookieStore again, after the
    // store was changed behind this view's back (by a URL connection, or a
    // deletion made on the store itself). The view does this once when made.
    void syncFromCookieStore();

    // Must run before the QApplication exists (shares the GL contexts that
    // QtWebEngine needs).
    static void prepareApplication();

    class Impl;

    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace plastinka::platform::web
