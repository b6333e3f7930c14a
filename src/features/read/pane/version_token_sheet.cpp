/*
 * Looks up the lexicon entries for a token's Strong's key and presents the token in a sheet with
 * its details, copy buttons and a link to the lexicon. The static open() awaits the lookup before
 * it builds the sheet, so the entries are complete when the constructor lays out the details and
 * do not change later. Copying and following the link both close the sheet, so they fetch the
 * navigator first and go on with that afterwards. Entries that are not set mean that the key was
 * blank and no lookup was made.
 */
#include "features/read/pane/version_token_sheet.h"

#include "features/read/read_log.h"
#include "ui/app_theme.h"
#include "ui/navigator.h"
#include "ui/snack_bar.h"
#include "core/links/app_link_resolver.h"
#include "data/bible_repository.h"
#include "features/read/pane/read_lexicon_summary.h"
#include "features/read/pane/versions_content.h"
#include "platform/async/spawn.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/sheet_drag_handle.h"
#include "widgets/morph_code_tooltip.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>

namespace zyv {

namespace {

// The key as a link: underlined in the theme's primary colour, running `onTap` when clicked.
class KeyLink : public QLabel {
public:
    KeyLink(const QString& text, std::function<void()> onTap) : m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("tokenStrongsLink"));
        setTextFormat(Qt::PlainText);
        setText(text);
        setCursor(Qt::PointingHandCursor);
        QFont f = font();
        f.setUnderline(true);
        setFont(f);
        // An invalid theme colour leaves the label's inherited palette in place.
        const QColor primary = AppTheme::active().scheme.primary;
        if (primary.isValid()) {
            QPalette p = palette();
            p.setColor(QPalette::WindowText, primary);
            setPalette(p);
        }
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QLabel::mouseReleaseEvent(event);
        // Releasing outside the label cancels the click. The callback comes last because it can
        // close the sheet that holds this label, and nothing here touches the label afterwards.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// "Label: value" with the label in bold; nothing for a blank value. A morphology code carries its
// explanation, opened by a click.
QWidget* tokenDetail(const QString& label, const std::optional<QString>& value, const QFont& font,
                     bool explainCode = false)
{
    const QString trimmed = value ? value->trimmed() : QString();
    if (trimmed.isEmpty())
        return nullptr;
    // Both parts are escaped because the label is rich text: a value such as "a < b" would
    // otherwise be read as markup. Filling both places in one arg() call keeps a "%2" inside the
    // label from being replaced.
    auto* line = new QLabel(QStringLiteral("<b>%1: </b>%2").arg(label.toHtmlEscaped(), trimmed.toHtmlEscaped()));
    line->setObjectName(QStringLiteral("tokenDetail"));
    line->setTextFormat(Qt::RichText);
    line->setWordWrap(true);
    line->setFont(font);
    line->setContentsMargins(0, 0, 0, 4);
    // AlignAbsolute keeps the line at the left even under a right-to-left layout, where a plain
    // AlignLeft would be mirrored.
    line->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    if (explainCode)
        return new MorphCodeTooltip(trimmed, line);
    return line;
}

} // namespace

VersionTokenSheet::VersionTokenSheet(VerseVersionText version, VerseVersionToken token, const QFont& tokenStyle,
                                     std::optional<std::vector<LexiconEntry>> entries, QWidget* parent)
    : QFrame(parent), m_version(std::move(version)), m_token(std::move(token)), m_entries(std::move(entries))
{
    setObjectName(QStringLiteral("versionTokenSheet"));
    // A missing key and a blank one both become the empty string, which leaves out the link row
    // and disables "Copy Strong's".
    m_key = m_token.strongsKey ? m_token.strongsKey->trimmed() : QString();
    const QColor onSurface = AppTheme::active().scheme.onSurface;
    if (onSurface.isValid()) {
        QPalette p = palette();
        p.setColor(QPalette::WindowText, onSurface);
        setPalette(p);
    }

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 10, 0, 12);
    outer->setSpacing(0);
    addSheetDragHandle(outer);
    outer->addSpacing(8);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("versionTokenBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 0, 20, 8);
    column->setSpacing(0);

    auto* surface = new QLabel(m_token.surface);
    surface->setObjectName(QStringLiteral("tokenSurface"));
    surface->setTextFormat(Qt::PlainText);
    surface->setWordWrap(true);
    QFont big = tokenStyle;
    // A 20 px style gives 28 px; a style without a pixel size counts as 16 and gives 22.4, rounded
    // to 22. The lower bound of 1 is there because Qt does not accept a pixel size of zero or
    // less.
    big.setPixelSize(qMax(1, qRound(stylePixelSize(tokenStyle, 16) * 1.4)));
    big.setBold(true);
    surface->setFont(big);
    surface->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Only the token's own text follows the version's direction; the labels and buttons below keep
    // the sheet's layout direction.
    if (m_version.direction == QLatin1String("rtl"))
        surface->setLayoutDirection(Qt::RightToLeft);
    column->addWidget(surface);
    column->addSpacing(10);

    QFont detailFont = font();
    if (!m_key.isEmpty()) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("tokenStrongsLine"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 4);
        h->setSpacing(0);
        auto* label = new QLabel(QStringLiteral("Strong's: "));
        QFont bold = detailFont;
        bold.setBold(true);
        label->setFont(bold);
        h->addWidget(label);
        h->addWidget(new KeyLink(m_key, [this] { openLexicon(); }));
        h->addStretch(1);
        column->addWidget(row);
    }
    const QString code = m_token.morphology ? m_token.morphology->trimmed() : QString();
    // A blank value yields a null line, which is skipped, so the rows that remain keep the order
    // Morph, Gloss, Lemma without gaps. The gloss is also absent when no lookup was made.
    for (QWidget* line : {tokenDetail(QStringLiteral("Morph"), code, detailFont, true),
                          tokenDetail(QStringLiteral("Gloss"), m_entries ? glossPreview(*m_entries) : std::nullopt,
                                      detailFont),
                          tokenDetail(QStringLiteral("Lemma"), m_token.lemma, detailFont)}) {
        if (line)
            column->addWidget(line);
    }
    column->addSpacing(12);

    auto* buttons = new QWidget;
    buttons->setObjectName(QStringLiteral("tokenCopyButtons"));
    auto* flow = new FlowLayout(buttons, 8, 4);
    const QColor iconColor = palette().color(QPalette::ButtonText);
    // The surface and morphology are copied as stored, with any outer spaces, while the key was
    // trimmed above. Trimming in the check below only decides whether a button is enabled.
    for (const auto& [label, value] : {std::pair{QStringLiteral("Copy word"), m_token.surface},
                                       std::pair{QStringLiteral("Copy Strong's"), m_key},
                                       std::pair{QStringLiteral("Copy morphology"), m_token.morphology.value_or(QString())},
                                       std::pair{QStringLiteral("Copy entire verse"), versionCopyText(m_version)}}) {
        auto* button = new QPushButton(AppIcon::icon(QStringLiteral("content_copy"), iconColor, 18), label);
        button->setObjectName(QStringLiteral("tokenCopyButton"));
        button->setIconSize(QSize(18, 18));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setEnabled(!value.trimmed().isEmpty());
        // The value is captured by copy because the list of pairs is gone once the loop ends, long
        // before a click.
        connect(button, &QPushButton::clicked, this, [this, value] { copy(value); });
        flow->addWidget(button);
        m_copyButtons.push_back(button);
    }
    column->addWidget(buttons);
    column->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll);
}

// The label must match the button's text exactly, so renaming a button above also changes what
// callers have to pass; an unknown label gives null.
QPushButton* VersionTokenSheet::copyButton(const QString& label) const
{
    for (QPushButton* button : m_copyButtons)
        if (button->text() == label)
            return button;
    return nullptr;
}

// Does nothing when the sheet has no navigator or is on none of its routes, so a repeated call is
// harmless once the route is gone.
void VersionTokenSheet::close()
{
    if (Navigator* navigator = Navigator::of(this))
        if (const Route* route = navigator->routeOf(this))
            navigator->popRoute(route);
}

void VersionTokenSheet::copy(const QString& value)
{
    // The clipboard is set before the route check, so the text is copied even if the sheet has
    // already been closed; just the message is then left out.
    QGuiApplication::clipboard()->setText(value);
    QPointer<Navigator> navigator = Navigator::of(this);
    if (!navigator || !navigator->routeOf(this))
        return;   // the sheet was closed meanwhile
    close();
    // Shown through the navigator, since the sheet's own route has just been popped.
    SnackBarHost::show(navigator, QStringLiteral("Copied to clipboard."));
}

void VersionTokenSheet::openLexicon()
{
    if (m_key.isEmpty()) {
        SnackBarHost::show(this, QStringLiteral("No Strong's Number."));
        return;
    }
    // Covers both a lookup that was never made and one that found nothing. As with the missing
    // key, the sheet stays open behind the message.
    if (!m_entries || m_entries->empty()) {
        SnackBarHost::show(this, QStringLiteral("No Lexicon Entry."));
        return;
    }
    // A single entry is opened by its own dstr; with two or more, no one entry can be picked here,
    // so the key they were looked up with is passed instead.
    const QString argument = m_entries->size() == 1 ? m_entries->front().dstr : m_key;
    // Has to be fetched before close(), because the sheet may no longer lead to its navigator
    // afterwards.
    QPointer<Navigator> navigator = Navigator::of(this);
    close();
    if (navigator)
        spawn(navigator->pushNamed(routes::lexicon, argument), "token lexicon");
}

// The arguments are taken by value because the coroutine suspends during the lookup, when
// references to the caller's objects could dangle. The block is a QPointer so that its destruction
// in the meantime can be noticed.
QCoro::Task<> VersionTokenSheet::open(QPointer<QWidget> block, BibleRepository* repository, VerseVersionText version,
                                      VerseVersionToken token, QFont tokenStyle)
{
    const QString key = token.strongsKey ? token.strongsKey->trimmed() : QString();
    std::optional<std::vector<LexiconEntry>> entries;
    // A blank key skips the lookup, and the sheet still opens with its other details; only a
    // failed lookup keeps it closed.
    if (!key.isEmpty()) {
        try {
            entries = co_await repository->lexiconEntriesForStrongKey(key);
        } catch (const std::exception& e) {
            // The sheet stays closed; the token can be tapped again.
            qCWarning(lcRead, "Token lexicon lookup failed: %s", e.what());
            co_return;
        }
    }
    // The block can be destroyed while the lookup is awaited, for instance when its page goes
    // away; there is then no place to open the sheet from.
    if (!block)
        co_return;
    QPointer<Navigator> navigator = Navigator::of(block);
    if (!navigator)
        co_return;
    // Created only after the last early return, because it has no parent until the route takes it
    // and would otherwise be left without an owner.
    auto* sheet = new VersionTokenSheet(std::move(version), std::move(token), tokenStyle, std::move(entries));
    co_await navigator->push(std::make_unique<Route>(RouteSettings{kRouteName, {}}, RouteKind::sheet, sheet));
}

void VersionTokenSheet::paintEvent(QPaintEvent* event)
{
    paintSheetBackground(this);
    (void)event;
}

} // namespace zyv

#include "moc_version_token_sheet.cpp"
