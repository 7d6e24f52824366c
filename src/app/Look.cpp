#include "app/Look.h"

#include <QApplication>
#include <QFontInfo>
#include <QStyleFactory>

#include <cmath>

namespace app {

namespace {

const QString kBaseFamily = QStringLiteral("WenQuanYi Micro Hei");
constexpr int kBasePixels = 11;

// Families the tables name that are not installed, and what stands in for them.
struct StandIn {
    const char* named;
    const char* family;
    QFont::Weight weight;
};
constexpr StandIn kStandIns[] = {
    {"Arial Black", "DejaVu Sans", QFont::Black},
};

int pixelsOfPoints(int points) { return int(std::lround(points * 96.0 / 72.0)); }

} // namespace

QFont baseFont()
{
    QFont font;
    font.setFamilies({kBaseFamily});
    font.setPixelSize(kBasePixels);
    return font;
}

QFont controlFont(const QString& family, int points, bool bold)
{
    QFont font = baseFont();
    if (points > 0)
        font.setPixelSize(pixelsOfPoints(points));
    font.setBold(bold);
    if (family.isEmpty())
        return font;
    font.setFamilies({family});
    for (const StandIn& standIn : kStandIns) {
        if (family == QLatin1String(standIn.named)) {
            font.setFamilies({QString::fromLatin1(standIn.family)});
            font.setWeight(standIn.weight);
        }
    }
    return font;
}

int lineHeight(const QFont& font) { return QFontInfo(font).pixelSize() + 1; }

void applyLook(QApplication& application)
{
    application.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    application.setFont(baseFont());
}

} // namespace app
