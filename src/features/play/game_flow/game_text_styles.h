#pragma once

#include "core/user_data/user_data_enums.h"

#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace zyv {

// The text roles of the game pages, sized from the widget's own font as the body text.
enum class GameTextStyle { bodyMedium, bodyLarge, titleMedium, titleLarge, labelLarge, headlineSmall };

QFont gameTextFont(const QFont& base, GameTextStyle style);
// The game home's instruction line: the large body text enlarged by a fifth (from 16 pixels when
// the font has no size).
QFont scaledInstructionFont(const QFont& bodyLarge);

// An original-language form at a pixel size: "SBL Hebrew" where the learner installed it (else the
// packaged Ezra SIL) for Hebrew and Aramaic, "Noto Serif" for Greek.
QFont originalLanguageFont(BiblicalLanguage language, double pixelSize);

// A wrapping plain-text label in a text role.
QLabel* styledLabel(const QString& text, GameTextStyle style, QWidget* parent);

} // namespace zyv
