// The floor of any Qt program that writes a picture: it links QtGui, fills a 540 x 359 image
// and writes it as a PNG file.
#include <QColor>
#include <QImage>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    QImage image(540, 359, QImage::Format_RGB32);
    image.fill(QColor(239, 239, 239));
    return image.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
