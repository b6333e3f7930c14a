/*
 * Builds and paints one round of a picture-and-word game in either direction: a picture above word
 * buttons, or a word above a grid of pictures. VodavuRoundView picks the direction in its
 * constructor, and the state it was given decides the marks, the locks and the feedback as the
 * widgets are made. markOf and lockedOf serve both directions, and pickedRight decides when the
 * wrong choices are dropped and the success panel replaces the retry message. Picks and lexicon
 * requests leave through callbacks that may be empty. The custom painting reads its colours from
 * the active theme at each paint.
 */
#include "games/vodavu/vodavu_round_views.h"

#include "core/user_data/vocab_deck_keys.h"
#include "features/play/game_flow/game_local_image.h"
#include "features/play/game_flow/game_text_styles.h"
#include "features/play/game_flow/play_formatting.h"
#include "games/vodavu/vodavu_image_pack_repository_io.h"
#include "games/vodavu/vodavu_picture_layout.h"
#include "shared/widgets/add_to_vocab_deck_button.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/loading_message.h"
#include "shared/widgets/themed_icon.h"
#include "ui/app_theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zyv {

namespace {

constexpr int kWordGap = 10;

// Whatever is not Greek counts as right-to-left, so another left-to-right language would need a
// case of its own here.
bool rightToLeft(BiblicalLanguage language)
{
    return language != BiblicalLanguage::greek;
}

struct MarkColors {
    QColor fill;
    QColor text;
    QColor border;
};

// Neutral leaves the switch and takes the colours after it, which also serve a value outside the
// enum. There is no default case, so a compiler that checks switches can point out a new mark.
MarkColors markColors(VodavuChoiceMark mark)
{
    const ColorScheme& scheme = AppTheme::active().scheme;
    switch (mark) {
    case VodavuChoiceMark::right:
        return {scheme.tertiaryContainer, scheme.onTertiaryContainer, scheme.tertiary};
    case VodavuChoiceMark::wrong:
        return {scheme.errorContainer, scheme.onErrorContainer, scheme.error};
    case VodavuChoiceMark::neutral:
        break;
    }
    return {scheme.highlightContainer, scheme.onHighlightContainer, scheme.outlineVariant};
}

// The prompt word: the lemma centred, shrunk to fit the width.
class WordPrompt final : public QWidget {
public:
    WordPrompt(const VodavuImageEntry& entry, QWidget* parent) : QWidget(parent), m_entry(entry)
    {
        setObjectName(QStringLiteral("vodavuWordPrompt"));
        setAccessibleName(entry.lemma);
        // The font shrinks with the width, so the height depends on the width too and the policy
        // has to tell the layout so.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // Uses the same fontFor as paintEvent, so the reserved height belongs to the size that is
    // drawn, plus a tenth.
    int heightForWidth(int width) const override { return int(std::ceil(QFontMetricsF(fontFor(width)).height() * 1.1)); }
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(fontFor(width()));
        p.setPen(AppTheme::active().scheme.onSurface);
        p.setLayoutDirection(rightToLeft(m_entry.language) ? Qt::RightToLeft : Qt::LeftToRight);
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_entry.lemma);
    }

private:
    // 1.5 × the large display size (57) for Hebrew and Aramaic, 1 × for Greek, shrunk to fit.
    QFont fontFor(int width) const
    {
        const double size = rightToLeft(m_entry.language) ? 1.5 * 57 : 57;
        QFont font = originalLanguageFont(m_entry.language, size);
        const double text = QFontMetricsF(font).horizontalAdvance(m_entry.lemma);
        // Example for Greek: a lemma 600 wide in a width of 400 gets int(57 × 400 / 600) = 38
        // pixels. The floor is 12, so an extremely long lemma can still be wider than the widget.
        // A width of 0, as before a layout, keeps the full size.
        if (width > 0 && text > width)
            font.setPixelSize(std::max(12, int(size * width / text)));
        return font;
    }

    VodavuImageEntry m_entry;
};

// Lays the word buttons in centred rows, 10 apart.
class WordWrap final : public QWidget {
public:
    // The buttons arrive without a parent; taking them as children here gives them an owner and
    // makes place() coordinates relative to this widget.
    WordWrap(std::vector<QWidget*> items, QWidget* parent) : QWidget(parent), m_items(std::move(items))
    {
        for (QWidget* item : m_items)
            item->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // A dry run of the same placement, so the height promised and the rows laid out cannot
    // disagree.
    int heightForWidth(int width) const override { return place(width, false); }
    // At the width the view fixes for it: a hint at another width would ask for rows it never takes.
    QSize sizeHint() const override
    {
        const int w = minimumWidth() > 0 ? minimumWidth() : 520;
        return {w, heightForWidth(w)};
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }

private:
    // Fills rows greedily and returns the total height; geometry is set only when `apply` is true.
    // Example: three buttons 200 wide in a width of 520 take 200, then 410, then would take 620,
    // so the third starts a second row. The first row then begins at x = (520 - 410) / 2 = 55.
    int place(int width, bool apply) const
    {
        int y = 0;
        size_t i = 0;
        while (i < m_items.size()) {
            size_t end = i;
            int rowWidth = 0;
            int rowHeight = 0;
            while (end < m_items.size()) {
                const QSize hint = m_items[end]->sizeHint();
                const int next = rowWidth + (end > i ? kWordGap : 0) + hint.width();
                // The first button of a row is taken even when it is wider than the row. Without
                // `end > i` such a button would never be placed and the outer loop would not
                // advance.
                if (end > i && next > width)
                    break;
                rowWidth = next;
                rowHeight = std::max(rowHeight, hint.height());
                ++end;
            }
            if (apply) {
                int x = (width - rowWidth) / 2;
                for (size_t k = i; k < end; ++k) {
                    const QSize hint = m_items[k]->sizeHint();
                    // Buttons in a row share the height of the tallest, so their edges line up.
                    m_items[k]->setGeometry(x, y, hint.width(), rowHeight);
                    x += hint.width() + kWordGap;
                }
            }
            y += rowHeight + kWordGap;
            i = end;
        }
        // Each row added a gap after itself, so the last one is taken off again. With no buttons
        // that would give -10, hence the floor of 0.
        return std::max(0, y - kWordGap);
    }

    std::vector<QWidget*> m_items;
};

// Text in a colour of the theme, read at every paint so that it follows a change of theme.
class ThemedLabel final : public QLabel {
public:
    using Role = QColor (*)(const ColorScheme&);
    // Plain text keeps QLabel's size hint in step with paintEvent, which draws the string as it is
    // and would show markup literally.
    ThemedLabel(const QString& text, GameTextStyle style, Role role, QWidget* parent) : QLabel(parent), m_role(role)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setText(text);
        setFont(gameTextFont(font(), style));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(m_role(AppTheme::active().scheme));
        // QLabel's own painting is replaced, so the alignment set on the label has to be passed on
        // by hand.
        p.drawText(contentsRect(), int(alignment()) | Qt::TextWordWrap, text());
    }

private:
    // A plain function pointer, so a lambda given as the role must capture nothing.
    Role m_role;
};

// The success panel's ground, painted from the theme.
class SuccessPanel final : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppTheme::active().scheme.tertiaryContainer);
        p.drawRoundedRect(QRectF(rect()), 14, 14);
    }
};

// Entries are matched by lexiconKey. Only the picked entry can be marked right: after a wrong pick
// the correct choice stays neutral, so the answer is not given away.
VodavuChoiceMark markOf(const VodavuRoundView::State& state, const VodavuImageEntry& entry)
{
    if (state.answered && state.picked && state.picked->lexiconKey == entry.lexiconKey)
        return state.round.isCorrect(entry) ? VodavuChoiceMark::right : VodavuChoiceMark::wrong;
    // A miss stays marked after the choices unlock: the learner sees what was tried.
    return state.missed.contains(entry.lexiconKey) ? VodavuChoiceMark::wrong : VodavuChoiceMark::neutral;
}

// An answered round locks each choice. Once it is open again, the entries already missed stay
// locked and the others can be picked.
bool lockedOf(const VodavuRoundView::State& state, const VodavuImageEntry& entry)
{
    return state.answered || state.missed.contains(entry.lexiconKey);
}

} // namespace

// A key of blanks counts as absent. The result is never empty, so the button that shows it always
// has a text.
QString vodavuStrongsLabel(const VodavuImageEntry& entry)
{
    if (!entry.lexiconKey.trimmed().isEmpty())
        return entry.lexiconKey.trimmed();
    if (!entry.baseStrongs.trimmed().isEmpty())
        return entry.baseStrongs.trimmed();
    return QStringLiteral("Lexicon");
}

// Gives nothing when the label does not normalise to a Strong's key. The candidate's language
// follows from the normalised key, not from the entry's own language field.
std::optional<VocabDeckCandidate> vodavuCandidateForEntry(const VodavuImageEntry& entry)
{
    const QString label = vodavuStrongsLabel(entry);
    const std::optional<QString> key = normalizeVocabStrongsKey(label);
    if (!key)
        return std::nullopt;
    VocabDeckCandidate candidate;
    candidate.strongsKey = *key;
    candidate.language = languageForVocabStrongsKey(*key);
    candidate.lemma = entry.lemma;
    candidate.gloss = entry.gloss;
    candidate.source = VocabDeckCandidateSource::game;
    return candidate;
}

VodavuImage::VodavuImage(const QString& filePath, const QString& imageConcept, int size, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("vodavuImage"));
    setFixedSize(size, size);
    // The inset is 4% of the side but at least 6. A side of 180 gives 7 and leaves 166 for the
    // picture; a side of 100 gives 6 and leaves 88.
    const int inset = std::max(6, int(std::lround(size * 0.04)));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(inset, inset, inset, inset);
    // VodavuImageChoice can ask for a side of 0, which would make this negative; the floor keeps
    // the decode size valid.
    const int inner = std::max(1, size - 2 * inset);
    LocalGameImageLimits limits;
    // The decode size is in device pixels: an inner side of 166 on a screen with ratio 2 decodes
    // at 332, which keeps the picture sharp.
    limits.decodeSize = QSize(inner, inner) * devicePixelRatioF();
    limits.maxFileBytes = kVodavuMaxImageBytes;
    limits.maxSide = kVodavuMaxImageSide;
    limits.cornerRadius = std::max(4.0, inner * 0.04);
    auto* image = new LocalGameImage(
        filePath,
        [size, imageConcept] {
            // `size` and `imageConcept` are captured by value, so this builder does not depend on
            // the constructor's arguments. The icon takes 35% of the side up to 48: 35 for a side
            // of 100, 48 for a side of 180.
            auto* icon = new QLabel;
            icon->setObjectName(QStringLiteral("vodavuMissingImage"));
            setThemedIcon(icon, QStringLiteral("broken_image"), std::min(48, int(size * 0.35)));
            icon->setAlignment(Qt::AlignCenter);
            if (!imageConcept.isEmpty())
                icon->setAccessibleName(imageConcept);
            return icon;
        },
        this, limits);
    m_loaded = image->loaded();
    layout->addWidget(image);
}

void VodavuImage::paintEvent(QPaintEvent*)
{
    const ColorScheme& scheme = AppTheme::active().scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(scheme.outlineVariant, 1));
    // Pictures are drawn on a light card in both themes: emoji art is made for a light ground.
    p.setBrush(AppTheme::active().isDark() ? scheme.surfaceContainerHighest : scheme.surfaceContainer);
    // The half-pixel inset puts the 1-pixel border fully inside the widget; on the bare rectangle
    // half of the line would be clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

// The lemma is never set as the button's text, since paintEvent draws it. Assistive tools
// therefore depend on the accessible name, and sizeHint has to measure the lemma itself. A locked
// choice is disabled, so it emits no click and takes no keyboard focus.
VodavuWordChoice::VodavuWordChoice(const VodavuImageEntry& entry, VodavuChoiceMark mark, bool locked, double fontSize,
                                   QWidget* parent)
    : QPushButton(parent), m_lemma(entry.lemma),
      m_direction(rightToLeft(entry.language) ? Qt::RightToLeft : Qt::LeftToRight), m_mark(mark)
{
    setObjectName(QStringLiteral("vodavuWordChoice"));
    setAccessibleName(entry.lemma);
    setFont(originalLanguageFont(entry.language, fontSize));
    setCursor(locked ? Qt::ArrowCursor : Qt::PointingHandCursor);
    setEnabled(!locked);
}

// The 40 covers the 16 that paintEvent leaves free on either side, plus 8 spare. A lemma 50 wide
// asks for 90 and gets 104; one 300 wide asks for 340, gets 260 and is shrunk when painted.
QSize VodavuWordChoice::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const int text = int(std::ceil(metrics.horizontalAdvance(m_lemma))) + 40;
    return {std::clamp(text, 104, 260), int(std::ceil(metrics.height() * 1.05)) + 12};
}

void VodavuWordChoice::paintEvent(QPaintEvent*)
{
    const MarkColors colors = markColors(m_mark);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(m_mark == VodavuChoiceMark::neutral ? Qt::NoPen : QPen(colors.border, 2));
    p.setBrush(colors.fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 20, 20);
    QFont shown = font();
    const QRectF room = QRectF(rect()).adjusted(16, 4, -16, -4);
    const double text = QFontMetricsF(shown).horizontalAdvance(m_lemma);
    // Shrinks in proportion to the room, down to 10. At 260 wide the room is 228, so a lemma 300
    // wide at 40 pixels is drawn at 30. This needs a font sized in pixels, because pixelSize() is
    // -1 for one sized in points.
    if (text > room.width())
        shown.setPixelSize(std::max(10, int(shown.pixelSize() * room.width() / text)));
    p.setFont(shown);
    p.setPen(colors.text);
    p.setLayoutDirection(m_direction);
    p.drawText(room, Qt::AlignCenter | Qt::TextSingleLine, m_lemma);
    // QPushButton's own painting is replaced, so the keyboard focus shows only through this ring,
    // drawn last to lie on top of the fill.
    if (hasFocus()) {
        p.setPen(QPen(AppTheme::active().scheme.primary, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 18, 18);
    }
}

VodavuImageChoice::VodavuImageChoice(const QString& filePath, const VodavuImageEntry& entry, VodavuChoiceMark mark,
                                     bool locked, int size, QWidget* parent)
    : QWidget(parent), m_mark(mark), m_locked(locked)
{
    setObjectName(QStringLiteral("vodavuImageChoice"));
    setAccessibleName(entry.imageConcept);
    setFixedSize(size, size);
    // A locked picture is left out of the tab order. The widget stays enabled, so the mouse and
    // key handlers test the lock themselves.
    setFocusPolicy(locked ? Qt::NoFocus : Qt::StrongFocus);
    setCursor(locked ? Qt::ArrowCursor : Qt::PointingHandCursor);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    // The 16 is the layout's margin of 8 on both sides: a choice of 200 holds a picture of 184.
    m_image = new VodavuImage(filePath, entry.imageConcept, std::max(0, size - 16), this);
    layout->addWidget(m_image, 0, Qt::AlignCenter);
}

void VodavuImageChoice::paintEvent(QPaintEvent*)
{
    const ColorScheme& scheme = AppTheme::active().scheme;
    const bool marked = m_mark != VodavuChoiceMark::neutral;
    // An unmarked choice gets the plain outline and no fill, so the page shows through around the
    // picture. Focus overrides both the colour and the width of the border.
    const QColor border = marked ? markColors(m_mark).border : scheme.outline;
    const qreal width = m_locked ? 2 : 1;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(hasFocus() ? scheme.primary : border, hasFocus() ? 2 : width));
    p.setBrush(marked ? markColors(m_mark).fill : Qt::transparent);
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 16, 16);
}

// The pick happens on release inside the widget, so pressing and then dragging off before letting
// go cancels it, as with an ordinary button.
void VodavuImageChoice::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_locked && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        emit picked();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// Stands in for the keyboard handling a QPushButton would bring. Key_Return is the main key and
// Key_Enter the one on the keypad. Other keys, and any key on a locked choice, go to the base
// class, which lets them travel on to the parent.
void VodavuImageChoice::keyPressEvent(QKeyEvent* event)
{
    if (!m_locked && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        emit picked();
        return;
    }
    QWidget::keyPressEvent(event);
}

VodavuLoadingPanel::VodavuLoadingPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("vodavuLoadingPanel"));
    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto* column = new QWidget(this);
    column->setMaximumWidth(360);
    auto* layout = new QVBoxLayout(column);
    layout->setSpacing(12);
    auto* icon = new QLabel(column);
    setThemedIcon(icon, QStringLiteral("image"), 48);
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    m_message = styledLabel(QStringLiteral("Checking VODAVU picture pack..."), GameTextStyle::titleMedium, column);
    m_message->setObjectName(QStringLiteral("vodavuLoadingMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_message);
    layout->addWidget(new ProgressSpinner(false, column), 0, Qt::AlignHCenter);
    auto* hint = styledLabel(QStringLiteral("Downloading or opening the picture pack may take a moment."),
                             GameTextStyle::bodyMedium, column);
    hint->setAlignment(Qt::AlignCenter);
    layout->addWidget(hint);
    outer->addWidget(column, 0, Qt::AlignHCenter);
    // With a stretch of 1 above and 2 below, the column sits above the middle: of 300 spare
    // pixels, 100 go on top and 200 underneath.
    outer->addStretch(2);
}

void VodavuLoadingPanel::setMessage(const QString& message)
{
    m_message->setText(message);
}

QString VodavuLoadingPanel::message() const
{
    return m_message->text();
}

// The builders read m_state and may connect to m_actions, so both have to be set before the body
// runs. In the word-to-picture direction the repository is kept by reference and must outlive the
// view.
VodavuRoundView::VodavuRoundView(const State& state, const VodavuImagePackRepository& repository, Actions actions,
                                 QWidget* parent)
    : QWidget(parent), m_state(state), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("vodavuRoundView"));
    if (m_state.round.mode == VodavuPromptMode::imageToWord)
        buildImageToWord(repository);
    else
        buildWordToImage(repository);
}

bool VodavuRoundView::pickedRight() const
{
    // The two tests before isCorrect also guard the dereference: `picked` may be empty.
    return m_state.answered && m_state.picked && m_state.round.isCorrect(*m_state.picked);
}

// The search is recursive, so it also finds the pictures nested inside the image choices.
QList<VodavuImage*> VodavuRoundView::images() const
{
    return findChildren<VodavuImage*>();
}

QList<VodavuWordChoice*> VodavuRoundView::wordChoices() const
{
    return findChildren<VodavuWordChoice*>();
}

QList<VodavuImageChoice*> VodavuRoundView::imageChoices() const
{
    return findChildren<VodavuImageChoice*>();
}

// Returns a box in every case, even an empty one, so that m_feedback can always be placed. It
// stays empty before the first pick. A miss shows the retry message, both while the wrong pick is
// up and after the choices unlock, and a right pick shows the success panel. `parent` may be null
// when a layout adopts the box later.
QWidget* VodavuRoundView::buildFeedback(QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("vodavuFeedback"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    const bool picking = !m_state.answered || !m_state.picked;
    if (picking && m_state.missed.isEmpty())
        return box;
    if (!pickedRight()) {
        auto* again = new ThemedLabel(QStringLiteral("Try again"), GameTextStyle::titleMedium,
                                      [](const ColorScheme& c) { return c.error; }, box);
        again->setObjectName(QStringLiteral("vodavuTryAgain"));
        again->setAlignment(Qt::AlignCenter);
        // Caps the message at two lines: a line spacing of 24 allows 52.
        again->setMaximumHeight(again->fontMetrics().lineSpacing() * 2 + 4);
        layout->addWidget(again);
        return box;
    }
    layout->addWidget(buildRightPanel(box), 0, Qt::AlignHCenter);
    return box;
}

// The panel's height is needed before the right pick is made, so that buildImageToWord can reserve
// room for it. The cast is needed because buildRightPanel is not const, though it changes no
// member. The panel has no parent here, so it must be deleted by hand; its click connection goes
// with it.
int VodavuRoundView::rightPanelHeight() const
{
    // Measured on a panel of its own, never shown.
    auto* panel = const_cast<VodavuRoundView*>(this)->buildRightPanel(nullptr);
    const int height = panel->sizeHint().height();
    delete panel;
    return height;
}

QWidget* VodavuRoundView::buildRightPanel(QWidget* parent)
{
    const VodavuImageEntry& target = m_state.round.target;
    auto* panel = new SuccessPanel(parent);
    panel->setObjectName(QStringLiteral("vodavuRightPanel"));
    panel->setMaximumWidth(520);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(10);
    // This stretch and the one at the end of the row share the spare width and keep the contents
    // centred.
    row->addStretch(1);
    auto* gloss = new ThemedLabel(target.gloss, GameTextStyle::titleMedium,
                                  [](const ColorScheme& c) { return c.onTertiaryContainer; }, panel);
    gloss->setObjectName(QStringLiteral("vodavuGloss"));
    QFont bold = gloss->font();
    bold.setBold(true);
    gloss->setFont(bold);
    row->addWidget(gloss);
    auto* strongs = new AppButton(vodavuStrongsLabel(target), QStringLiteral("search"), AppButton::Style::text, panel);
    strongs->setObjectName(QStringLiteral("vodavuStrongsButton"));
    // On the panel's ground, not the page's: the primary ink reads poorly on it when dark.
    strongs->setThemeColors([](const ColorScheme& c) { return c.onTertiaryContainer; },
                            [](const ColorScheme& c) { return c.tertiaryContainer; });
    // The target is read from m_state at the click, and a missing callback makes the click do
    // nothing.
    connect(strongs, &QPushButton::clicked, this, [this] {
        if (m_actions.openLexicon)
            m_actions.openLexicon(m_state.round.target);
    });
    row->addWidget(strongs);
    auto* add = new AddToVocabDeckButton(vodavuCandidateForEntry(target), 22, true,
                                         QStringLiteral("Add to vocabulary deck"), panel);
    add->setObjectName(QStringLiteral("vodavuAddToDeck"));
    row->addWidget(add);
    row->addStretch(1);
    return panel;
}

// The picture stands on top but is made last, because its size is what remains after the words and
// the feedback panel are measured. An empty holder keeps its place in the column until then.
void VodavuRoundView::buildImageToWord(const VodavuImagePackRepository& repository)
{
    VodavuPromptSizes sizes = VodavuPromptSizes::forArea(m_state.gameWidth, m_state.roundHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* holder = new QWidget(this);
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 10, 0, 10);
    column->addWidget(holder);
    column->addSpacing(12);

    const bool right = pickedRight();
    std::vector<QWidget*> buttons;
    for (const VodavuImageEntry& choice : m_state.round.choices) {
        // After a right pick the other words are not built at all, so the correct one stands
        // alone.
        if (right && !m_state.round.isCorrect(choice))
            continue;
        const double size = 0.44 * OriginalLanguageGameTypography::promptFontSize(choice.language, m_state.gameWidth);
        auto* button = new VodavuWordChoice(choice, markOf(m_state, choice), lockedOf(m_state, choice), size);
        // `choice` is captured by value: the loop's reference would not be a sound thing to keep
        // until the click.
        connect(button, &QPushButton::clicked, this, [this, choice] {
            if (m_actions.pick)
                m_actions.pick(choice);
        });
        buttons.push_back(button);
    }
    auto* wrap = new WordWrap(std::move(buttons), this);
    wrap->setObjectName(QStringLiteral("vodavuWordChoices"));
    // The fixed width also sets minimumWidth(), which WordWrap's size hint reads to count its
    // rows.
    wrap->setFixedWidth(sizes.contentWidth);
    column->addWidget(wrap, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    m_feedback = buildFeedback(this);
    column->addWidget(m_feedback);

    // The picture gives up what the words and the right pick's panel need under it, so that the
    // whole round stays in the window; it never shrinks below the smallest size (the page scrolls).
    const int under = 20 + 12 + wrap->heightForWidth(sizes.contentWidth) + 8 + rightPanelHeight();
    // The 20 is the holder's margins, the 12 and the 8 are the column's spacings. With words 120
    // high and a panel of 50, `under` is 210: a round 600 high limits the picture to 390, and one
    // 300 high would leave 90, which is raised to 180.
    sizes.pictureSize = std::max(std::min(sizes.pictureSize, m_state.roundHeight - under), VodavuPromptSizes::kSmallest);
    m_pictureSize = sizes.pictureSize;
    // The 20 added here has to match the holder's vertical margins of 10 and 10, or the picture
    // would be squeezed.
    holder->setFixedHeight(sizes.pictureSize + 20);
    const VodavuImageEntry& target = m_state.round.target;
    auto* picture = new VodavuImage(repository.imageFilePath(target), target.imageConcept, sizes.pictureSize, holder);
    holderLayout->addWidget(picture, 0, Qt::AlignCenter);
}

// The prompt and the feedback are made without a parent and handed to the picture layout, which
// places them above the grid. The grid's cells come from a builder, since their size is not known
// until the layout has a width.
void VodavuRoundView::buildWordToImage(const VodavuImagePackRepository& repository)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* prompt = new WordPrompt(m_state.round.target, nullptr);
    m_feedback = buildFeedback(nullptr);
    const bool right = pickedRight();
    // After a right pick this holds just the correct entry, so the grid is planned for one
    // picture.
    std::vector<VodavuImageEntry> shown;
    for (const VodavuImageEntry& choice : m_state.round.choices)
        if (!right || m_state.round.isCorrect(choice))
            shown.push_back(choice);
    QPointer<VodavuRoundView> self(this);
    // The layout calls the builder again when it is relaid with another size, long after this
    // method has returned. `shown` is therefore captured by value. `index` counts within `shown`,
    // not within the round's choices.
    auto* layout = new VodavuPictureLayout(
        prompt, m_feedback, int(shown.size()),
        [self, shown, &repository](int index, int cell) -> QWidget* {
            const VodavuImageEntry& entry = shown[size_t(index)];
            auto* choice = new VodavuImageChoice(repository.imageFilePath(entry), entry, markOf(self->m_state, entry),
                                                 lockedOf(self->m_state, entry), cell);
            choice->setProperty("lexiconKey", entry.lexiconKey);
            QObject::connect(choice, &VodavuImageChoice::picked, self, [self, entry] {
                if (self && self->m_actions.pick)
                    self->m_actions.pick(entry);
            });
            // Here m_pictureSize is the side of the whole cell, margins included, and the latest
            // relayout wins; in the other direction it is the side of the picture itself.
            self->m_pictureSize = cell;
            return choice;
        },
        this);
    // Until this call the layout plans with its default area height of 600.
    layout->setAreaHeight(m_state.roundHeight);
    column->addWidget(layout);
}

} // namespace zyv

#include "moc_vodavu_round_views.cpp"
