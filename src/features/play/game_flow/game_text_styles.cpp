/*
 * Derives the fonts of the game pages from a base font by ratio, so text follows whatever size the
 * widget already has. Only original-language text is set to a pixel size of its own.
 */
#include "features/play/game_flow/game_text_styles.h"

#include <QLabel>

#include <algorithm>
#include <cmath>

namespace zyv {

namespace {

// The body text is 14 pixels in the type scale these roles come from.
constexpr double kBodyMedium = 14.0;

// A QFont is sized in points or in pixels, and the unused measure reads -1, so the unit in use is
// the one scaled. At a factor of 16/14, 14 pixels become 16 and 10.5 points become 12; a font with
// neither size comes back unchanged.
QFont scaled(QFont font, double factor)
{
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else if (font.pixelSize() > 0)
        font.setPixelSize(qRound(font.pixelSize() * factor));
    return font;
}

} // namespace

QFont gameTextFont(const QFont& base, GameTextStyle style)
{
    switch (style) {
    case GameTextStyle::bodyMedium: return base;
    case GameTextStyle::bodyLarge: return scaled(base, 16.0 / kBodyMedium);
    case GameTextStyle::titleMedium: {
        QFont f = scaled(base, 16.0 / kBodyMedium);
        f.setWeight(QFont::DemiBold);
        return f;
    }
    case GameTextStyle::titleLarge: return scaled(base, 22.0 / kBodyMedium);
    case GameTextStyle::labelLarge: {
        QFont f = base;
        f.setWeight(QFont::DemiBold);
        return f;
    }
    case GameTextStyle::headlineSmall: return scaled(base, 24.0 / kBodyMedium);
    }
    return base;
}

QFont scaledInstructionFont(const QFont& bodyLarge)
{
    // scaled() would leave a font without a size as it is, so 16 * 1.2 = 19.2 is set here, rounded
    // to 19 pixels.
    if (bodyLarge.pointSizeF() <= 0 && bodyLarge.pixelSize() <= 0) {
        QFont f = bodyLarge;
        f.setPixelSize(qRound(16 * 1.2));
        return f;
    }
    return scaled(bodyLarge, 1.2);
}

QLabel* styledLabel(const QString& text, GameTextStyle style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(gameTextFont(label->font(), style));
    return label;
}

QFont originalLanguageFont(BiblicalLanguage language, double pixelSize)
{
    QFont font;
    if (language == BiblicalLanguage::greek)
        font.setFamilies({QStringLiteral("Noto Serif")});
    else
        font.setFamilies({QStringLiteral("SBL Hebrew"), QStringLiteral("Ezra SIL")});
    // Qt needs a pixel size above zero, so a request such as 0.3, which rounds to 0, becomes 1.
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    return font;
}

} // namespace zyv
