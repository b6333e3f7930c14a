/*
 * Draws a song's lyrics as word chips and supplies the progress bar, reference chips and tool
 * buttons that go with them. ZadarLyricsView::setSong() builds the chips and files them by word
 * id; later changes of scale, blanks or active word only hand new state to those chips. A chip
 * keeps its measured text and its painted picture, so repeated calls with the same state cost
 * little. A reference opens either as an app link or as a verse looked up in the Bible's book
 * list, in a coroutine that checks its widget is still there.
 */
#include "games/zadar/zadar_song_views.h"

#include "data/bible_repository.h"
#include "models/book.h"
#include "platform/async/spawn.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/chip_button.h"
#include "shared/widgets/dialog_frame.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/popup_menu_style.h"
#include "shared/widgets/scroll_into_view.h"
#include "core/links/app_link_resolver.h"
#include "ui/app_link_navigator.h"
#include "widgets/reader_word_presentation.h"
#include "ui/app_theme.h"
#include "ui/navigator.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QSlider>
#include <QStyleHints>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zyv {

namespace {

const QString kBlankText = QStringLiteral("____");

} // namespace

int64_t zadarDisplayPositionMs(const ZadarSong& song, int64_t positionMs)
{
    // std::clamp needs its lower bound not to exceed the upper one, so a negative duration is
    // first raised to 0.
    return std::clamp<int64_t>(positionMs, 0, std::max<int64_t>(0, song.audio.durationMs));
}

QString zadarClockText(int64_t ms)
{
    // Rounds down to whole seconds: 65999 ms is 65 s, shown as 1:05. Minutes do not roll over into
    // hours, so 3600000 ms reads 60:00.
    const int64_t seconds = std::max<int64_t>(0, ms) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QFont zadarLyricFont(double scale)
{
    QFont font;
    // "SBL Hebrew" is not packaged here; Ezra SIL draws the Hebrew and Noto Serif the Greek.
    font.setFamilies({QStringLiteral("SBL Hebrew"), QStringLiteral("Ezra SIL"), QStringLiteral("Noto Serif")});
    // A scale of 1.0 gives 36 px and 1.25 gives 45. The floor of 8 keeps the size positive, as
    // setPixelSize() requires.
    font.setPixelSize(std::max(8, int(std::lround(24 * 1.5 * scale))));
    return font;
}

bool zadarReduceMotion()
{
    return reducedMotionRequested();
}

QIcon zadarRtlPlayIcon(const QColor& color, int size)
{
    const QPixmap play = AppIcon::icon(QStringLiteral("play_arrow"), color, size).pixmap(size, size);
    // Flipped left to right, so the triangle points the way a right-to-left song is read.
    return QIcon(QPixmap::fromImage(play.toImage().mirrored(true, false)));
}

// ---- word chip

ZadarWordChip::ZadarWordChip(ZadarWord word, QWidget* parent) : QWidget(parent), m_word(std::move(word))
{
    setObjectName(QStringLiteral("zadarWordChip"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_fade = new QVariantAnimation(this);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->setDuration(160);
    // The animation stores nothing in the chip; it only asks for repaints, and paintEvent() reads
    // its current value.
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // The text is still empty at this point, so this call counts as a resize and prepares the
    // font, the size hint and the accessible name.
    setState(false, std::nullopt, 1.0);
}

QString ZadarWordChip::shownText() const
{
    return openBlank() ? kBlankText : m_word.text;
}

void ZadarWordChip::setState(bool active, std::optional<ZadarChallengeBlank> blank, double scale)
{
    // True for what can alter the chip's size: a new scale, or a switch between the word and the
    // blank line. A filled blank shows its word and so measures like an ordinary chip.
    const bool resized = scale != m_scale || openBlank() != (blank && blank->open()) || m_text.text().isEmpty();
    if (!resized && active == m_active)
        return;
    if (active != m_active && !zadarReduceMotion()) {
        // start() does nothing on a running animation, so it is stopped first; a chip that changes
        // again in mid-fade then begins from 0.
        m_fade->stop();
        m_fade->start();
    }
    m_active = active;
    // The blank and the scale must be stored before the block below, because shownText() and the
    // font depend on them.
    m_blank = std::move(blank);
    m_scale = scale;
    if (resized) {
        m_font = zadarLyricFont(m_scale);
        m_text.setText(shownText());
        m_text.setTextFormat(Qt::PlainText);
        // Lays the text out with the font that paintEvent() uses, so that its size is ready for
        // centring.
        m_text.prepare(QTransform(), m_font);
        const QFontMetrics metrics(m_font);
        // Leaves 12 px on either side and a line height of 1.2 plus 8 px. Text 100 px wide in a
        // font 41 px high gives 124 by 58, as 49.2 is rounded up to 50.
        m_hint = QSize(metrics.horizontalAdvance(shownText()) + 24, int(std::ceil(metrics.height() * 1.2)) + 8);
    }
    QStringList label;
    if (m_active)
        label << QStringLiteral("current word");
    // An open blank is announced as missing, so a screen reader does not give the answer away.
    label << (openBlank() ? QStringLiteral("missing word") : m_word.text);
    setAccessibleName(label.join(QStringLiteral(", ")));
    // A change of colour alone does not make the surrounding layout place its chips again.
    if (resized)
        updateGeometry();
    update();
}

QSize ZadarWordChip::sizeHint() const
{
    return m_hint;
}

// Takes the state as an argument and does not read m_active, so that paintEvent() can also ask for
// the colours it is fading from.
std::pair<QColor, QColor> ZadarWordChip::colors(bool active) const
{
    const ColorScheme& scheme = AppTheme::active().scheme;
    if (active)
        return {scheme.primaryContainer, scheme.onPrimaryContainer};
    QColor fill = scheme.surfaceContainerHighest;
    fill.setAlphaF(0.35f);
    return {fill, openBlank() ? scheme.primary : scheme.onSurface};
}

void ZadarWordChip::paintEvent(QPaintEvent*)
{
    const ColorScheme& scheme = AppTheme::active().scheme;
    auto [fill, ink] = colors(m_active);
    if (m_fade->state() == QAbstractAnimation::Running) {
        // From the other state's colours to this one's.
        const auto [fromFill, fromInk] = colors(!m_active);
        const double t = m_fade->currentValue().toDouble();
        const auto mix = [t](const QColor& a, const QColor& b) {
            // Each channel moves in a straight line, alpha included because the idle fill is
            // translucent. From 0.2 to 0.6 with t at 0.25 gives 0.3.
            return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                                    float(a.blueF() + (b.blueF() - a.blueF()) * t),
                                    float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
        };
        fill = mix(fromFill, fill);
        ink = mix(fromInk, ink);
    }
    // With reduced motion there is no fade to draw the eye, so the active word gets an outline.
    const bool border = m_active && zadarReduceMotion();
    const qreal ratio = devicePixelRatioF();
    const QString key = QStringLiteral("%1 %2 %3 %4x%5 %6 %7")
                            .arg(fill.name(QColor::HexArgb), ink.name(QColor::HexArgb))
                            .arg(border)
                            .arg(width())
                            .arg(height())
                            .arg(ratio)
                            .arg(m_text.text());
    // While colours, outline, size, pixel ratio and text stay the same, the stored picture is
    // copied and nothing is drawn anew. If the drawing comes to depend on something else, that
    // must join the key, or the chip can show an old picture. During a fade the mixed colours
    // change the key, so those frames are redrawn.
    if (key != m_pictureKey) {
        m_pictureKey = key;
        // Allocated in device pixels: a chip of 100 by 50 at ratio 2 gets 200 by 100. Setting the
        // ratio on the pixmap lets the painting below keep to widget coordinates.
        m_picture = QPixmap(size() * ratio);
        m_picture.setDevicePixelRatio(ratio);
        m_picture.fill(Qt::transparent);
        QPainter p(&m_picture);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Inset by 1 px because the 2 px outline is centred on the path; without it the outer half
        // would be cut off.
        path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
        p.fillPath(path, fill);
        if (border) {
            p.setPen(QPen(scheme.primary, 2));
            p.drawPath(path);
        }
        p.setFont(m_font);
        p.setPen(ink);
        const QSizeF text = m_text.size();
        // Static text is placed by its top left corner, not its baseline, so plain centring is
        // enough.
        p.drawStaticText(QPointF((width() - text.width()) / 2, (height() - text.height()) / 2), m_text);
    }
    QPainter(this).drawPixmap(0, 0, m_picture);
}

// ---- progress

ZadarProgressBar::ZadarProgressBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("zadarProgress"));
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Song position"));
}

QSize ZadarProgressBar::sizeHint() const
{
    return {200, 6};
}

int ZadarProgressBar::filledWidth(int value) const
{
    // The value is in thousandths: 500 on a bar 250 px wide fills 125 px.
    return int(std::lround(double(width()) * value / 1000.0));
}

void ZadarProgressBar::setValue(int perMille)
{
    const int value = std::clamp(perMille, 0, 1000);
    if (value == m_value)
        return;
    // Repaints only when the filled part moves by a whole pixel. On a bar 200 px wide, going from
    // 500 to 502 stays at 100 px and draws nothing, while 503 gives 101. The new value is stored
    // in both cases.
    const bool moved = filledWidth(value) != filledWidth(m_value);
    m_value = value;
    // Whole percent, rounded down: 457 reads as 45%.
    setAccessibleDescription(QStringLiteral("%1%").arg(m_value / 10));
    if (moved)
        update();
}

void ZadarProgressBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    update();
}

void ZadarProgressBar::paintEvent(QPaintEvent*)
{
    const ColorScheme& scheme = AppTheme::active().scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF track = QRectF(rect());
    const qreal radius = track.height() / 2;
    p.setBrush(scheme.surfaceContainerHighest);
    p.drawRoundedRect(track, radius, radius);
    const int filled = filledWidth(m_value);
    if (filled > 0) {
        p.setBrush(scheme.primary);
        // Never narrower than the bar is high, so the rounded ends keep their shape: a fill of 2
        // px is drawn 6 px wide. A fill of 0 draws nothing.
        p.drawRoundedRect(QRectF(0, 0, std::max<qreal>(filled, track.height()), track.height()), radius, radius);
    }
}

// ---- lyrics

ZadarLyricsView::ZadarLyricsView(QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("zadarLyrics"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("zadarLyricsContent"));
    m_column = new QVBoxLayout(m_content);
    // The deep bottom margin gives the last lines room to scroll up from the lower edge.
    m_column->setContentsMargins(16, 8, 16, 120);
    m_column->setSpacing(10);
    // Stays last in the column, since setSong() inserts its rows in front of it; the lines of a
    // short song then gather at the top.
    m_column->addStretch(1);
    setWidget(m_content);
}

void ZadarLyricsView::setSong(const ZadarSong& song)
{
    m_song = song;
    // Each row is the parent of its chips, so deleting the rows frees the chips as well. Both maps
    // are emptied with them, or they would keep dangling pointers.
    qDeleteAll(m_lines);
    m_lines.clear();
    m_chips.clear();
    const bool rtl = song.direction == ZadarTextDirection::rtl;
    int at = 0;
    for (const auto& line : song.lines) {
        auto* row = new QWidget(m_content);
        row->setObjectName(QStringLiteral("zadarLyricLine"));
        row->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        auto* flow = new FlowLayout(row, 10, 10);
        flow->setContentsMargins(0, 0, 0, 0);
        flow->setAlignment(Qt::AlignHCenter);
        for (const auto& word : line.words) {
            auto* chip = new ZadarWordChip(word, row);
            flow->addWidget(chip);
            // Word ids must be unique within the song: a repeated id replaces the earlier entry,
            // and that chip would get no further updates.
            m_chips.insert(word.wordId, chip);
        }
        m_column->insertWidget(at++, row);
        m_lines.insert(line.lineId, row);
    }
    // The new song may use the same ids as the last one, and scrollToActive() would then take its
    // place as already reached.
    forgetScrolled();
    // The active word and the blanks outlive a change of song, so they are applied to the new
    // chips by id.
    restyle();
}

void ZadarLyricsView::setScale(double scale)
{
    m_scale = scale;
    restyle();
}

void ZadarLyricsView::setBlanks(const std::vector<ZadarChallengeBlank>& blanks)
{
    // The list replaces the earlier one as a whole, so an empty list turns the blanks back into
    // plain words.
    m_blanks.clear();
    for (const auto& blank : blanks)
        m_blanks.insert(blank.word.wordId, blank);
    restyle();
}

void ZadarLyricsView::setActiveWord(const std::optional<ZadarWord>& word)
{
    const QString before = m_active ? m_active->wordId : QString();
    const QString after = word ? word->wordId : QString();
    m_active = word;
    // Makes repeated calls within one word cheap.
    if (before == after)
        return;
    // Two chips at most change: the one losing the mark and the one gaining it. An empty id stands
    // for no word, so going from a word to none only clears the old chip.
    for (const QString& id : {before, after})
        if (ZadarWordChip* c = m_chips.value(id)) {
            const auto blank = m_blanks.constFind(id);
            c->setState(id == after && !after.isEmpty(),
                        blank == m_blanks.constEnd() ? std::nullopt : std::optional<ZadarChallengeBlank>(*blank), m_scale);
        }
}

void ZadarLyricsView::restyle()
{
    const QString active = m_active ? m_active->wordId : QString();
    for (auto it = m_chips.cbegin(); it != m_chips.cend(); ++it) {
        const auto blank = m_blanks.constFind(it.key());
        it.value()->setState(!active.isEmpty() && it.key() == active,
                             blank == m_blanks.constEnd() ? std::nullopt : std::optional<ZadarChallengeBlank>(*blank),
                             m_scale);
    }
}

// Lets the next scrollToActive() move the view even if the word has not changed.
void ZadarLyricsView::forgetScrolled()
{
    m_scrolledLine.clear();
    m_scrolledWord.clear();
}

void ZadarLyricsView::scrollToActive()
{
    if (!m_song || !m_active)
        return;
    const ZadarLine* line = m_song->lineForWord(*m_active);
    // Scrolls once for each new active word. Repeated calls for the same word do nothing, so the
    // reader's own scrolling is left alone until the song moves on.
    if (!line || (line->lineId == m_scrolledLine && m_active->wordId == m_scrolledWord))
        return;
    m_scrolledLine = line->lineId;
    m_scrolledWord = m_active->wordId;
    QWidget* target = m_chips.value(m_active->wordId);
    // A word without a chip of its own falls back to its line's row.
    if (!target)
        target = m_lines.value(line->lineId);
    if (!target)
        return;
    const auto duration = std::chrono::milliseconds(zadarReduceMotion() ? 0 : kScrollMs);
    // setSong() can delete the rows before the timer fires, so the target is held weakly along
    // with the view.
    QPointer<ZadarLyricsView> self(this);
    QPointer<QWidget> item(target);
    // After the frame: a chip that just changed size has its place by then.
    QTimer::singleShot(0, this, [self, item, duration] {
        if (self && item)
            scrollIntoViewAt(self, item, kScrollAlignment, duration, QEasingCurve::OutCubic);
    });
}

// ---- references

ZadarReferenceChips::ZadarReferenceChips(ServiceContainer& services, const ZadarSong& song, QWidget* parent)
    : QWidget(parent), m_services(services)
{
    setObjectName(QStringLiteral("zadarReferenceChips"));
    auto* flow = new FlowLayout(this, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const auto& reference : song.references) {
        // A reference with a blank ref gets no chip, even if it has a label.
        if (reference.ref.trimmed().isEmpty())
            continue;
        const QString text = reference.label.trimmed().isEmpty() ? reference.ref : reference.label;
        auto* chip = new ChipButton(text, false, this);
        chip->setObjectName(QStringLiteral("zadarReferenceChip"));
        chip->setIconName(QStringLiteral("menu_book"));
        if (!reference.note.isEmpty())
            chip->setToolTip(reference.note);
        // The reference is captured by value, because the chip can be clicked long after the song
        // passed in is gone.
        connect(chip, &QAbstractButton::clicked, this,
                [this, reference] { openZadarReference(this, m_services, reference); });
        flow->addWidget(chip);
    }
    // With no chips the whole row is hidden and takes no space in the page's column.
    setVisible(!chips().isEmpty());
}

QList<ChipButton*> ZadarReferenceChips::chips() const
{
    // Finds the chips by object name, so the name given in the constructor has to stay the same as
    // this one.
    return findChildren<ChipButton*>(QStringLiteral("zadarReferenceChip"));
}

// Reduces a book name to lower-case ASCII letters and digits without one final s, so that
// spellings can be compared. "Psalms" and "Psalm" both give "psalm", and "1 Samuel" gives
// "1samuel". The result is for comparison only, as "James" becomes "jame".
QString zadarBookKey(const QString& text)
{
    QString key;
    for (const QChar c : text.toLower())
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            key += c;
    if (key.endsWith(QLatin1Char('s')))
        key.chop(1);
    return key;
}

QCoro::Task<std::optional<VerseReference>> parseZadarPlainVerseReference(std::shared_ptr<BibleRepository> bible,
                                                                         QString text)
{
    text.replace(QChar(0x2013), QLatin1Char('-')).replace(QChar(0x2014), QLatin1Char('-'));
    // Leaves single spaces between the parts and none at the ends, which suits the single space
    // the pattern expects before the chapter.
    text = text.simplified();
    // The book part is as short as possible yet must be followed by a chapter and verse, so "1
    // John 4:8" splits into "1 John", 4 and 8. The pattern is not tied to the end of the text:
    // "John 3:16-18" gives verse 16 and the rest is ignored. "Psalm 23" has no verse and does not
    // match.
    static const QRegularExpression pattern(QStringLiteral("^(.+?)\\s([0-9]{1,3})[:.]([0-9]{1,3})"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch() || !bible)
        co_return std::nullopt;
    const int chapter = match.captured(2).toInt();
    const int verse = match.captured(3).toInt();
    static const QHash<QString, QString> aliases{
        {QStringLiteral("ps"), QStringLiteral("psalm")},           {QStringLiteral("psa"), QStringLiteral("psalm")},
        {QStringLiteral("psal"), QStringLiteral("psalm")},         {QStringLiteral("jn"), QStringLiteral("john")},
        {QStringLiteral("jhn"), QStringLiteral("john")},           {QStringLiteral("songofsolomon"), QStringLiteral("songofsong")},
        {QStringLiteral("sos"), QStringLiteral("songofsong")},     {QStringLiteral("canticle"), QStringLiteral("songofsong")},
        {QStringLiteral("canticles"), QStringLiteral("songofsong")}};
    QString key = zadarBookKey(match.captured(1).trimmed());
    key = aliases.value(key, key);
    const std::vector<Book> books = co_await bible->books();
    for (const Book& book : books) {
        // The book list goes through the same reduction as the text, so case, spaces and full
        // stops make no difference. The first book to match by name or abbreviation is taken.
        if (zadarBookKey(book.nameEn) == key || zadarBookKey(book.abbrev) == key) {
            VerseReference reference;
            reference.bookId = book.bookId;
            reference.chapter = chapter;
            reference.verse = verse;
            // Built from the book's own English name, so the label reads the same however the
            // reference was spelled.
            reference.label = QStringLiteral("%1 %2:%3").arg(book.nameEn).arg(chapter).arg(verse);
            co_return reference;
        }
    }
    co_return std::nullopt;
}

void openZadarReference(QWidget* context, ServiceContainer& services, const ZadarSongReference& reference)
{
    const QString target = reference.openTarget().trimmed();
    if (target.isEmpty())
        return;
    // The scheme is matched in any letter case. Such a target returns from this branch and is not
    // tried as a verse afterwards.
    if (target.toLower().startsWith(QLatin1String("zyv://"))) {
        // Only the app's own links: nothing here reaches the desktop's URL handler.
        spawn([](QPointer<QWidget> where, QString link) -> QCoro::Task<> {
            if (!where)
                co_return;
            (void)co_await AppLinkNavigator().open(where.data(), link);
        }(context, target), "zadar reference link");
        return;
    }
    // Without a Bible in the container the pointer stays null; parsing then yields nothing and the
    // user sees the same message as for an unreadable reference.
    std::shared_ptr<BibleRepository> bible = services.isRegistered<BibleRepository>() ? services.getShared<BibleRepository>()
                                                                                      : nullptr;
    // The lambda takes its data as parameters, not captures. Parameters are copied into the
    // coroutine's frame, whereas captures would vanish with the temporary lambda at the first
    // suspension.
    spawn([](QPointer<QWidget> where, std::shared_ptr<BibleRepository> repository, QString text) -> QCoro::Task<> {
        const std::optional<VerseReference> verse = co_await parseZadarPlainVerseReference(repository, text);
        // The widget may have been closed while the books were being read, and the message and the
        // navigator are both found through it.
        if (!where)
            co_return;
        if (!verse) {
            SnackBarHost::show(where.data(), QStringLiteral("Could not open Bible reference: ") + text);
            co_return;
        }
        if (Navigator* navigator = Navigator::of(where.data()))
            (void)co_await navigator->pushNamed(routes::read, QVariant::fromValue(*verse));
    }(context, std::move(bible), target), "zadar reference");
}

// ---- buttons

ZadarFontSizeButton::ZadarFontSizeButton(QWidget* parent) : QToolButton(parent)
{
    setObjectName(QStringLiteral("zadarFontSizeButton"));
    setToolTip(QStringLiteral("Lyric font size"));
    setAccessibleName(toolTip());
    recolor();
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QToolButton::clicked, this, &ZadarFontSizeButton::openDialog);
}

void ZadarFontSizeButton::recolor()
{
    setIcon(AppIcon::icon(QStringLiteral("format_size"), AppTheme::active().scheme.onSurfaceVariant));
}

void ZadarFontSizeButton::openDialog()
{
    auto* box = new QFrame;
    QVBoxLayout* column = dialogFrame(box, QStringLiteral("zadarLyricSizeDialog"), QStringLiteral("Lyric size"));
    auto* percent = new QLabel(box);
    percent->setObjectName(QStringLiteral("zadarLyricSizePercent"));
    auto* slider = new QSlider(Qt::Horizontal, box);
    slider->setObjectName(QStringLiteral("zadarLyricSizeSlider"));
    // The top step stands for kMin + 1.05, so this range has to change together with kMin and
    // kMax.
    slider->setRange(0, 21);   // 0.05 a step
    const auto toScale = [](int step) { return kMin + 0.05 * step; };
    // Clamps a scale outside the limits and picks the nearest step. Rounding matters because the
    // division by 0.05 can land just under a whole number.
    slider->setValue(int(std::lround((std::clamp(m_scale, kMin, kMax) - kMin) / 0.05)));
    const auto show = [percent, toScale](int step) {
        percent->setText(QStringLiteral("%1%").arg(std::lround(toScale(step) * 100)));
    };
    // The starting value was set before the signal was connected, so the label is filled by hand;
    // opening the dialog thus emits no scaleChanged.
    show(slider->value());
    // The dialog can outlive the button, so the handlers test this pointer before they store or
    // emit a scale.
    QPointer<ZadarFontSizeButton> self(this);
    connect(slider, &QSlider::valueChanged, box, [self, show, toScale](int step) {
        show(step);
        if (self) {
            self->m_scale = toScale(step);
            emit self->scaleChanged(self->m_scale);
        }
    });
    column->addWidget(percent);
    column->addWidget(slider);
    QPushButton* reset = dialogActionButton(QStringLiteral("Reset"), box, false, QStringLiteral("zadarLyricSizeReset"));
    QPushButton* done = dialogActionButton(QStringLiteral("Done"), box, true, QStringLiteral("zadarLyricSizeDone"));
    column->addLayout(dialogActionRow({reset, done}));
    spawn(runDialogRoute(this, box, QStringLiteral("zadarLyricSize"),
                         [box, reset, done, self](std::function<void(QVariant)> close) {
                             // Resetting applies 1.0 and closes at once. Done only closes, because
                             // each move of the slider has already been applied.
                             QObject::connect(reset, &QPushButton::clicked, box, [close, self] {
                                 if (self) {
                                     self->m_scale = 1.0;
                                     emit self->scaleChanged(1.0);
                                 }
                                 close({});
                             });
                             QObject::connect(done, &QPushButton::clicked, box, [close] { close({}); });
                         }),
          "zadar lyric size");
}

ZadarPlaybackSpeedButton::ZadarPlaybackSpeedButton(QWidget* parent) : QToolButton(parent)
{
    setObjectName(QStringLiteral("zadarSpeedButton"));
    setToolTip(QStringLiteral("Audio speed"));
    setAccessibleName(toolTip());
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setPopupMode(QToolButton::InstantPopup);
    // setMenu() does not take ownership, so the menu is made a child of the button to be freed
    // with it.
    auto* menu = new QMenu(this);
    for (double speed : {0.8, 0.9, 1.0}) {
        QAction* action = menu->addAction(speedText(speed));
        // A choice is only announced. The button's text stays as it is until setSpeed() is called,
        // so the owner decides which speed is shown.
        connect(action, &QAction::triggered, this, [this, speed] { emit speedChosen(speed); });
    }
    stylePopupMenu(menu, this);
    setMenu(menu);
    setSpeed(1.0);
}

QString ZadarPlaybackSpeedButton::speedText(double speed)
{
    // Rounds to a tenth first, so 0.8999 reads 0.9x; a whole number drops its decimals and 1.0
    // reads 1x.
    const double tenths = std::round(speed * 10) / 10;
    return (tenths == std::floor(tenths) ? QString::number(int(tenths)) : QString::number(tenths, 'f', 1))
           + QStringLiteral("x");
}

void ZadarPlaybackSpeedButton::setSpeed(double speed)
{
    setText(speedText(speed));
}

} // namespace zyv

#include "moc_zadar_song_views.cpp"
