#include "app/Look.h"

#include <QApplication>
#include <QFontInfo>
#include <QStyleFactory>

#include <cmath>

namespace app {

namespace {

constexpr int kBasePixels = 11;

// Families the tables name that are not installed, and what stands in for them.
struct StandIn {
    const char* named;
    QStringList families;
    QFont::Weight weight;
};

#ifdef Q_OS_WIN
// Windows' own Chinese fonts (Microsoft YaHei since Vista, SimSun before), then
// WenQuanYi where neither is installed (wine on a Linux machine). Arial Black is
// Windows' own; wine has none and would take a serif, so DejaVu Sans follows it, as on Linux.
const QStringList kBaseFamilies = {QStringLiteral("Microsoft YaHei"), QStringLiteral("SimSun"),
                                   QStringLiteral("WenQuanYi Micro Hei")};
const StandIn kStandIns[] = {
    {"Arial Black", {QStringLiteral("Arial Black"), QStringLiteral("DejaVu Sans")}, QFont::Black},
};
#else
const QStringList kBaseFamilies = {QStringLiteral("WenQuanYi Micro Hei")};
const StandIn kStandIns[] = {
    {"Arial Black", {QStringLiteral("DejaVu Sans")}, QFont::Black},
};
#endif

int pixelsOfPoints(int points) { return int(std::lround(points * 96.0 / 72.0)); }

} // namespace

QFont baseFont()
{
    QFont font;
    font.setFamilies(kBaseFamilies);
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
            font.setFamilies(standIn.families);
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
