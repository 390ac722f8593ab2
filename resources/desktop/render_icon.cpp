// Build-time tool: draws the scalable icon into square PNGs of the sizes the
// hicolor theme expects, so desktops without an SVG loader still show it.
//
//   plastinka-render-icon ICON.svg OUT_DIR SIZE...   (writes OUT_DIR/SIZE/plastinka.png)
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>
#include <cstdlib>

// Exit codes: 2 for a wrong command line or a bad size, 1 when the SVG does not load or a PNG
// cannot be written.
int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: plastinka-render-icon ICON.svg OUT_DIR SIZE...\n", stderr);
        return 2;
    }
    // The drawing is loaded once and reused for every size.
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "plastinka-render-icon: %s is not a valid SVG\n", argv[1]);
        return 1;
    }
    const QString outDir = QString::fromLocal8Bit(argv[2]);
    for (int i = 3; i < argc; ++i) {
        char* end = nullptr;
        long size = std::strtol(argv[i], &end, 10);
        // A size counts only if strtol consumed the whole argument, so "48px" is rejected, and
        // only from 1 to 4096; the first bad size stops the run, leaving earlier sizes already
        // written.
        if (*end != '\0' || size < 1 || size > 4096) {
            std::fprintf(stderr, "plastinka-render-icon: bad size %s\n", argv[i]);
            return 2;
        }
        const int side = static_cast<int>(size);
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        // The ARGB buffer starts uninitialised, so it is cleared to transparent before the icon is
        // drawn over it.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        renderer.render(&painter, QRectF(0, 0, side, side));
        // Painting is ended before the save so the image holds the finished drawing.
        painter.end();

        const QString folder = outDir + "/" + QString::number(side);
        const QString file = folder + "/plastinka.png";
        // mkpath also makes missing parent folders and succeeds when the folder already exists.
        if (!QDir().mkpath(folder) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "plastinka-render-icon: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
