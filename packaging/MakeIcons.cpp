// Build-time helper: the application icon at the sizes of the hicolor icon theme, from the 32 x 32 picture.
//   velmorin-make-icons SOURCE.png OUTPUT-FOLDER SIZE...
// writes OUTPUT-FOLDER/<size>x<size>/apps/velmorin.png for every size.

#include <QDir>
#include <QImage>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc < 4) {
        std::fputs("usage: velmorin-make-icons SOURCE.png OUTPUT-FOLDER SIZE...\n", stderr);
        return 2;
    }
    const QImage source = QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_ARGB32);
    if (source.isNull() || source.width() != source.height()) {
        std::fprintf(stderr, "velmorin-make-icons: %s is not a square picture\n", argv[1]);
        return 1;
    }
    const QDir out(QString::fromLocal8Bit(argv[2]));
    for (int i = 3; i < argc; ++i) {
        const int size = QByteArray(argv[i]).toInt();
        if (size <= 0) {
            std::fprintf(stderr, "velmorin-make-icons: bad size %s\n", argv[i]);
            return 2;
        }
        // The picture is pixel art: blow it up by whole pixels so its edges stay sharp, and smooth only the last
        // step down to sizes that are not a whole multiple.
        const int factor = (size + source.width() - 1) / source.width();
        QImage icon = source.scaled(source.width() * factor, source.height() * factor, Qt::IgnoreAspectRatio,
                                    Qt::FastTransformation);
        if (icon.width() != size)
            icon = icon.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        if (!out.mkpath(folder) || !icon.save(out.filePath(folder + QStringLiteral("/velmorin.png")), "PNG")) {
            std::fprintf(stderr, "velmorin-make-icons: cannot write the %d pixel icon\n", size);
            return 1;
        }
    }
    return 0;
}
