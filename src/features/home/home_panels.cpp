/*
 * Builds the widgets of the Home page from a HomeDashboardModel: a header, panels of action rows,
 * a score table and a fold-out list. The panels are drawn once from the model and keep no
 * reference to it, so new data needs new panels. Most go through homeSectionPanel for the card and
 * heading, fill a list of homeActionRow widgets and pass it to addRows. Clicks end in homePush,
 * which finds the navigator from a widget in the page, so a row leads somewhere only while its
 * panel sits under a navigator.
 */
#include "features/home/home_panels.h"

#include "core/access/user_access_profile.h"
#include "core/links/app_link_resolver.h"
#include "core/links/link_route_args.h"
#include "core/progression/scoring_v2/score_projection.h"
#include "features/home/home_study_scope.h"
#include "models/verse_word.h"
#include "platform/async/spawn.h"
#include "settings/settings_section.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/themed_icon.h"
#include "shared/widgets/tutorial_help_button.h"
#include "ui/app_theme.h"
#include "ui/navigator.h"

#include <QFrame>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace zyv {

using namespace Qt::StringLiterals;

namespace {

// The order here sets the rows and columns of homeFieldScoreGrid. Its header texts are a separate
// list, so a change to the skills must be made there too.
constexpr BiblicalLanguage kGridLanguages[] = {BiblicalLanguage::hebrew, BiblicalLanguage::aramaic,
                                               BiblicalLanguage::greek};
constexpr LanguageSkill kGridSkills[] = {LanguageSkill::reading, LanguageSkill::vocabulary, LanguageSkill::morphology,
                                         LanguageSkill::comprehension};

// Plain text is forced because QLabel otherwise guesses the format, and a title or bookmark label
// that looks like markup would be rendered as such instead of shown as written.
QLabel* homeText(const QString& text, const QString& objectName = {})
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (!objectName.isEmpty())
        label->setObjectName(objectName);
    return label;
}

// Scales relative to the font passed in, which must be sized in points: Qt reports a point size of
// -1 for a font set in pixels. The weight is replaced as well, so leaving out the argument turns a
// bold font normal.
QFont scaledFont(QFont font, qreal scale, QFont::Weight weight = QFont::Normal)
{
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setWeight(weight);
    return font;
}

// A one-pixel line in the outline colour.
class HomeDivider final : public QWidget {
public:
    HomeDivider()
    {
        setObjectName(u"homeDivider"_s);
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The colour is read at paint time, so a repaint picks up the scheme then active.
        QPainter(this).fillRect(rect(), AppTheme::active().scheme.outlineVariant);
    }
};

QWidget* homeDivider()
{
    return new HomeDivider;
}

// The field-score table: header shading, inner and outer borders drawn over the cells' layout.
class HomeScoreGrid final : public QWidget {
public:
    // The one-pixel margins and spacing leave gaps around the cells, and paintEvent draws its
    // lines in those gaps. Changing either value means changing the offsets there.
    HomeScoreGrid()
    {
        setObjectName(u"homeFieldScoreGrid"_s);
        m_grid = new QGridLayout(this);
        m_grid->setContentsMargins(1, 1, 1, 1);
        m_grid->setSpacing(1);
    }
    QGridLayout* grid() const { return m_grid; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const auto& scheme = AppTheme::active().scheme;
        QPainter painter(this);
        // Looks up where the layout has placed a cell. A position without an item gives a null
        // rectangle instead of a crash on a null pointer.
        auto cell = [this](int r, int c) {
            QLayoutItem* item = m_grid->itemAtPosition(r, c);
            return item ? item->geometry() : QRect();
        };
        // The shading starts at y = 1, below the outer border, so the header cell's bottom
        // coordinate doubles as the height: a header 20 pixels high covers rows 1 to 20, its
        // bottom is 20, and 20 rows are filled. It is painted first so that the lines stay on top.
        painter.fillRect(QRect(1, 1, width() - 2, cell(0, 0).bottom()), scheme.surfaceContainerHighest);
        painter.setPen(scheme.outlineVariant);
        // A rectangle drawn with a one-pixel pen covers one pixel more than its size in both
        // directions, so it is shrunk by one to keep the right and bottom edges inside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        // Starts at the second row because each line is drawn in the gap above its row. With the
        // header on rows 1 to 20, the gap is 21, the next cell starts at 22, and y becomes 21.
        for (int r = 1; r < m_grid->rowCount(); ++r) {
            const int y = cell(r, 0).top() - 1;
            painter.drawLine(0, y, width(), y);
        }
        // Vertical lines follow the same rule, measured on the header row, which has a cell in
        // each column.
        for (int c = 1; c < m_grid->columnCount(); ++c) {
            const int x = cell(0, c).left() - 1;
            painter.drawLine(x, 0, x, height());
        }
    }

private:
    QGridLayout* m_grid;
};

QToolButton* homeIconButton(const QString& icon, const QString& tooltip, const QString& objectName)
{
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    // The button shows an icon without text, so the tooltip also serves as the name that assistive
    // technology reads out.
    button->setAccessibleName(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    setThemedIcon(button, icon, 22);
    return button;
}

// Rows of one panel, separated by dividers.
void addRows(QVBoxLayout* body, const std::vector<QWidget*>& rows)
{
    // Dividers go between rows, with none before the first or after the last; an empty list adds
    // nothing. Adding a widget to the layout also hands it to the widget that owns the layout.
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i > 0)
            body->addWidget(homeDivider());
        body->addWidget(rows[i]);
    }
}

// The route argument that opens Settings at its home section; the header's name and account
// buttons and the Badges row share it.
QVariant settingsHome()
{
    SettingsRouteArgs args;
    args.section = SettingsSection::home;
    return QVariant::fromValue(args);
}

// Copies the two ids into a variant, so a click handler can keep it after the model the choice
// came from is gone.
QVariant lessonArgs(const HomeLessonChoice& choice)
{
    return QVariant::fromValue(LessonRouteArgs{choice.course.id, choice.lesson.id, std::nullopt});
}

// The caption becomes part of the object name, as in "homeMetric.XP", so rewording a caption also
// renames its chip.
QWidget* metricChip(const QString& label, const QString& value)
{
    auto* chip = new HomeCard(HomeCard::Tone::chip);
    chip->setObjectName(u"homeMetric."_s + label);
    auto* column = new QVBoxLayout(chip);
    column->setContentsMargins(14, 8, 14, 8);
    column->setSpacing(0);
    auto* valueLabel = homeText(value, u"value"_s);
    valueLabel->setFont(scaledFont(valueLabel->font(), 1.3, QFont::DemiBold));
    column->addWidget(valueLabel);
    auto* labelLabel = homeText(label, u"label"_s);
    labelLabel->setFont(scaledFont(labelLabel->font(), kSmallBodyScale));
    column->addWidget(labelLabel);
    return chip;
}

} // namespace

// The two coloured tones set matching text colours in the card's palette, which child labels
// inherit. Surface and chip cards keep the palette they already have. These text colours are taken
// once, here, whereas paintEvent reads the fill again at each paint.
HomeCard::HomeCard(Tone tone, QWidget* parent) : QFrame(parent), m_tone(tone)
{
    QPalette p = palette();
    const auto& scheme = AppTheme::active().scheme;
    if (tone == Tone::tertiary) {
        p.setColor(QPalette::WindowText, scheme.onTertiaryContainer);
        p.setColor(QPalette::Text, scheme.onTertiaryContainer);
    } else if (tone == Tone::secondary) {
        p.setColor(QPalette::WindowText, scheme.onSecondaryContainer);
        p.setColor(QPalette::Text, scheme.onSecondaryContainer);
    }
    if (tone == Tone::tertiary || tone == Tone::secondary)
        setPalette(p);
}

void HomeCard::paintEvent(QPaintEvent*)
{
    const auto& scheme = AppTheme::active().scheme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // These are the surface card's values; the switch changes only what differs for the other
    // tones.
    QColor fill = scheme.surfaceContainer;
    qreal radius = 12;
    switch (m_tone) {
    case Tone::surface: break;
    case Tone::chip:
        fill = scheme.surfaceContainerHighest;
        radius = 10;
        break;
    case Tone::tertiary: fill = scheme.tertiaryContainer; break;
    case Tone::secondary: fill = scheme.secondaryContainer; break;
    }
    QPainterPath path;
    // The half-pixel inset centres the one-pixel outline on whole pixels. On the bare rectangle,
    // half of the line would fall outside the widget and be clipped.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(path, fill);
    // The surface tone is outlined; the other three stand out by their fill alone.
    if (m_tone == Tone::surface) {
        painter.setPen(QPen(scheme.outlineVariant, 1));
        painter.drawPath(path);
    }
}

// A null widget, or one for which no navigator is found, makes this a no-op. The push is handed to
// spawn instead of being waited for, so the call suits a plain click handler.
void homePush(QWidget* from, const QString& route, QVariant argument)
{
    if (Navigator* navigator = from ? Navigator::of(from) : nullptr)
        spawn(navigator->pushNamed(route, std::move(argument)), "home route");
}

// Gives back two things: the card, which has no parent until the caller places it, and through
// body the card's own column. The heading is already in that column, so whatever the caller adds
// lands below it. The body pointer must not be null.
QWidget* homeSectionPanel(const QString& icon, const QString& title, QVBoxLayout** body, const QString& objectName)
{
    auto* card = new HomeCard(HomeCard::Tone::surface);
    card->setObjectName(objectName);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    auto* iconLabel = new QLabel;
    iconLabel->setFixedSize(22, 22);
    setThemedIcon(iconLabel, icon, 22);
    heading->addWidget(iconLabel);
    auto* titleLabel = homeText(title, u"homePanelTitle"_s);
    titleLabel->setFont(scaledFont(titleLabel->font(), 1.15, QFont::DemiBold));
    // The title takes all the spare width, which keeps the icon at the left edge and gives a long
    // title room to wrap.
    heading->addWidget(titleLabel, 1);
    column->addLayout(heading);
    *body = column;
    return card;
}

// The key makes the row's own object name, such as "homeRow.lesson". The parts inside have the
// same names in each row, so a lookup for "title" or "action" has to start from the row and not
// from the panel.
QWidget* homeActionRow(const QString& key, const QString& icon, const QString& title, const QString& subtitle,
                       const QString& actionLabel, std::function<void()> onPressed)
{
    auto* row = new QWidget;
    row->setObjectName(u"homeRow."_s + key);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(12);
    auto* iconLabel = new QLabel;
    iconLabel->setObjectName(u"icon"_s);
    // Keeps the icon's name readable on the label, as the drawn picture doesn't tell which one it
    // is; homeNextStepsPanel, for one, switches between two icons.
    iconLabel->setProperty("iconName", icon);
    iconLabel->setFixedSize(24, 24);
    setThemedIcon(iconLabel, icon, 24);
    line->addWidget(iconLabel, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(homeText(title, u"title"_s));
    auto* sub = homeText(subtitle, u"subtitle"_s);
    sub->setFont(scaledFont(sub->font(), kSmallBodyScale));
    // Borrows the palette's placeholder colour to set the subtitle apart from the title, so it
    // follows the palette without a fixed colour.
    sub->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(sub);
    line->addLayout(texts, 1);
    auto* button = new AppButton(actionLabel, QString(), AppButton::Style::text);
    button->setObjectName(u"action"_s);
    // The row is the connection's context, so the handler is dropped together with the row.
    // onPressed must hold a function: calling an empty std::function throws.
    QObject::connect(button, &QPushButton::clicked, row, [onPressed = std::move(onPressed)] { onPressed(); });
    line->addWidget(button, 0, Qt::AlignVCenter);
    return row;
}

QWidget* homeHeader(const UserAccessProfile& profile, std::function<void()> refresh)
{
    auto* header = new QWidget;
    header->setObjectName(u"homeHeader"_s);
    auto* line = new QHBoxLayout(header);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    // The name is trimmed for the test and for display, so one made of spaces counts as missing
    // and shows as "Anonymous".
    const QString name = profile.displayName.trimmed().isEmpty() ? u"Anonymous"_s : profile.displayName.trimmed();
    auto* nameButton = new QToolButton;
    nameButton->setObjectName(u"homeProfileName"_s);
    nameButton->setAutoRaise(true);
    // Qt takes a single ampersand in button text as a shortcut marker and hides it, so "A & B" is
    // stored as "A && B" to appear as typed. The replacement works on a copy because name is used
    // unescaped for the accessible name below.
    nameButton->setText(QString(name).replace(u'&', u"&&"_s));
    nameButton->setAccessibleName(name);
    nameButton->setFont(scaledFont(nameButton->font(), 1.4, QFont::DemiBold));
    nameButton->setCursor(Qt::PointingHandCursor);
    QObject::connect(nameButton, &QToolButton::clicked, header, [header] { homePush(header, routes::settings, settingsHome()); });
    line->addWidget(nameButton);
    line->addWidget(new TutorialHelpButton(u"first-look"_s, u"Watch tutorial"_s));
    // The stretch splits the line: the name and tutorial buttons stay on the left, the three icon
    // buttons on the right.
    line->addStretch(1);
    auto* account = homeIconButton(u"account_circle"_s, u"Account"_s, u"homeAccount"_s);
    QObject::connect(account, &QToolButton::clicked, header, [header] { homePush(header, routes::settings, settingsHome()); });
    auto* reload = homeIconButton(u"refresh"_s, u"Refresh Home"_s, u"homeRefresh"_s);
    QObject::connect(reload, &QToolButton::clicked, header, [refresh = std::move(refresh)] { refresh(); });
    auto* settings = homeIconButton(u"settings"_s, u"Settings"_s, u"homeSettings"_s);
    // No argument is passed here, in contrast to the name and account buttons, which ask for the
    // home section.
    QObject::connect(settings, &QToolButton::clicked, header, [header] { homePush(header, routes::settings); });
    line->addWidget(account);
    line->addWidget(reload);
    line->addWidget(settings);
    return header;
}

// Builds three rows in a fixed order: lesson, bookmark, game. When the model has nothing for a
// row, a starter text takes its place, so the panel keeps its shape for a new user.
QWidget* homeContinuePanel(const HomeDashboardModel& model)
{
    QVBoxLayout* body = nullptr;
    auto* panel = homeSectionPanel(u"play_circle_outline"_s, u"Continue"_s, &body, u"homeContinuePanel"_s);
    std::vector<QWidget*> rows;

    if (const auto resume = model.resumeLesson()) {
        // Reading progress without a check relies on resumeLesson filling it in even for a lesson
        // without a record. The handler keeps a raw pointer to the panel; the row that owns the
        // connection is a child of that panel and goes away with it.
        rows.push_back(homeActionRow(u"lesson"_s, u"school"_s, resume->lesson.title,
                                     resume->course.title + u" - "_s + homeStatusLabel(*resume->progress), u"Resume"_s,
                                     [panel, args = lessonArgs(*resume)] { homePush(panel, routes::learn, args); }));
    } else {
        rows.push_back(homeActionRow(u"lesson"_s, u"school"_s, u"Start a lesson"_s,
                                     QString::number(model.totalLessonCount()) + u" lessons available"_s, u"Learn"_s,
                                     [panel] { homePush(panel, routes::learn); }));
    }

    VerseReference reference;
    QString bookmarkTitle = u"Read Genesis 1:1"_s;
    QString bookmarkSubtitle = u"No saved Reader bookmark yet"_s;
    if (const auto* bookmark = model.latestBookmark()) {
        // A label that is missing or made of spaces falls back to the numeric reference.
        const QString label = bookmark->label.value_or(QString()).trimmed();
        bookmarkTitle = label.isEmpty() ? homeBookmarkReferenceLabel(*bookmark) : label;
        bookmarkSubtitle = u"Latest bookmark"_s;
        reference.bookId = int(bookmark->bookId);
        reference.chapter = int(bookmark->chapter);
        reference.verse = int(bookmark->verse);
        // The reference carries the same text as the row's title, so a blank bookmark label isn't
        // passed on to the reader route.
        reference.label = bookmarkTitle;
    } else {
        reference.bookId = 1;
        reference.chapter = 1;
        reference.verse = 1;
        reference.label = u"Gen 1:1"_s;
    }
    rows.push_back(homeActionRow(u"bookmark"_s, u"bookmark"_s, bookmarkTitle, bookmarkSubtitle, u"Read"_s,
                                 [panel, reference] { homePush(panel, routes::read, QVariant::fromValue(reference)); }));

    if (const auto* score = model.latestScore()) {
        // Copied out of the score so that the click handler doesn't depend on the model. The id
        // also stands in as the title when the game isn't in the model's list.
        const QString gameId = score->gameId;
        rows.push_back(homeActionRow(
            u"game"_s, u"sports_esports"_s, model.gameName(gameId).value_or(gameId),
            QString::number(score->score) + u" pts - "_s + QString::number(homeScorePercent(*score)) + u'%',
            u"Replay"_s,
            [panel, gameId] { homePush(panel, routes::game, QVariant::fromValue(GameRouteArgs{gameId})); }));
    } else {
        rows.push_back(homeActionRow(u"game"_s, u"sports_esports"_s, u"Play ZIDIZ"_s, u"First playable vocabulary game"_s,
                                     u"Play"_s, [panel] { homePush(panel, routes::play); }));
    }
    addRows(body, rows);
    return panel;
}

// Builds four rows: game, course, study scope and skill. The scope may be null, which leaves that
// row with an empty subtitle and the ordinary icon.
QWidget* homeNextStepsPanel(const HomeDashboardModel& model, const HomeStudyScope* scope)
{
    QVBoxLayout* body = nullptr;
    auto* panel = homeSectionPanel(u"explore"_s, u"Suggested next steps"_s, &body, u"homeNextStepsPanel"_s);
    std::vector<QWidget*> rows;

    // recommendedGame comes back empty only when the model lists no games, so the fallback row
    // means an empty list and not an unplayed one.
    if (const auto game = model.recommendedGame()) {
        rows.push_back(homeActionRow(u"game"_s, u"sports_esports"_s, u"Try "_s + game->title,
                                     model.gameSuggestionReason(*game), u"Start"_s, [panel, id = game->id] {
                                         homePush(panel, routes::game, QVariant::fromValue(GameRouteArgs{id}));
                                     }));
    } else {
        rows.push_back(homeActionRow(u"game"_s, u"sports_esports"_s, u"Explore the Play Page"_s,
                                     u"Open Play to find available study games"_s, u"Play"_s,
                                     [panel] { homePush(panel, routes::play); }));
    }

    if (const auto course = model.recommendedCourse()) {
        // recommendedCourse leaves progress empty for a lesson without a record, so its presence
        // is tested before the status is read; such a lesson gets "Begin".
        const bool inProgress = course->progress
                                && lessonProgressFromName(course->progress->status) == LessonProgress::inProgress;
        // For a lesson titled Vowels in a course of 12 this reads "Begin Vowels - 12 lessons in
        // this course".
        const QString summary = (inProgress ? u"Continue"_s : u"Begin"_s) + u' ' + course->lesson.title + u" - "_s
                                + QString::number(course->course.lessons.size()) + u" lessons in this course"_s;
        rows.push_back(homeActionRow(u"course"_s, u"school"_s, course->course.title, summary, u"Open"_s,
                                     [panel, args = lessonArgs(*course)] { homePush(panel, routes::learn, args); }));
    } else {
        rows.push_back(homeActionRow(u"course"_s, u"school"_s, u"Browse courses"_s,
                                     u"Open Learn to choose the next course"_s, u"Learn"_s,
                                     [panel] { homePush(panel, routes::learn); }));
    }

    QString scopeSubtitle;
    bool tooSmall = false;
    // Tested before the summary: while a count is running, neither a term count nor the size
    // warning is shown.
    if (scope && scope->isCounting()) {
        scopeSubtitle = u"Calculating available terms"_s;
    } else if (scope) {
        scopeSubtitle = scope->summary();
        if (const auto count = scope->poolCount()) {
            scopeSubtitle += u" - "_s + QString::number(*count) + u" terms"_s;
            // The limit is strict, so 9 terms bring up the warning icon and 10 do not. A scope
            // without a known count isn't flagged.
            tooSmall = *count < 10;
        }
    }
    rows.push_back(homeActionRow(u"scope"_s, tooSmall ? u"warning"_s : u"filter_alt"_s, u"Study Scope"_s, scopeSubtitle,
                                 u"Adjust"_s, [panel] { homePush(panel, routes::studyScope); }));

    QString skillTitle = u"Build a first skill sample"_s;
    QString skillSubtitle = u"Play ZIDIZ or complete a lesson to seed progress"_s;
    // The skill row tries two sources in turn: the snapshot's own recommendation, then the lowest
    // sampled legacy skill. lowestSampledSkill gives nothing under the score policy, so with the
    // policy on and no recommendation the starter text stays.
    const std::optional<ScoreFieldKey> recommended = model.scoreSnapshot ? model.scoreSnapshot->provisionalRecommendation()
                                                                         : std::nullopt;
    if (recommended) {
        skillTitle = u"Review "_s + label(recommended->language) + u' ' + label(recommended->skill);
        // Dereferencing the snapshot holds here because recommended can have a value only when a
        // snapshot is present.
        skillSubtitle = model.scoreSnapshot->provisionalField(recommended->language, recommended->skill).label();
    } else if (const auto lowest = model.lowestSampledSkill()) {
        skillTitle = u"Review "_s + label(lowest->language) + u' ' + label(lowest->skill);
        skillSubtitle = u"Current score "_s + QString::number(lowest->score) + u" from "_s
                        + QString::number(lowest->sampleCount) + u" samples"_s;
    }
    rows.push_back(homeActionRow(u"skill"_s, u"trending_up"_s, skillTitle, skillSubtitle, u"Play"_s,
                                 [panel] { homePush(panel, routes::play); }));
    addRows(body, rows);
    return panel;
}

// Legacy scores carry an "L " prefix, so a score of 42 reads "L 42". A skill without samples, a
// skill missing from its language and a language missing from the profile all read "0".
QString homeLegacyScoreLabel(const ProgressionProfileReadModel& progression, BiblicalLanguage language,
                             LanguageSkill skill)
{
    for (const auto& entry : progression.languages) {
        if (entry.language != language)
            continue;
        for (const auto& field : entry.skills) {
            if (field.skill == skill)
                return field.sampleCount < 1 ? u"0"_s : u"L "_s + QString::number(field.score);
        }
        return u"0"_s;
    }
    return u"0"_s;
}

// The order of the tests matters. A missing snapshot is reported first, an unassessed field reads
// "0" whatever else it holds, then a displayable score is shown as a number, and a field without
// one falls back to its own label.
QString homeProjectedScoreLabel(const std::optional<ScoreSnapshot>& snapshot, BiblicalLanguage language,
                                LanguageSkill skill)
{
    if (!snapshot)
        return u"Unavailable"_s;
    const ScoreFieldProjection& field = snapshot->provisionalField(language, skill);
    if (field.assessment == ScoreAssessment::unassessed)
        return u"0"_s;
    if (const auto shown = field.displayScore())
        return QString::number(*shown);
    return field.label();
}

// Under the policy, comprehension comes from the projection for Hebrew alone. The table then mixes
// both sources: ten of its twelve cells are projected, and Aramaic and Greek comprehension still
// show legacy scores.
bool homeCellUsesProjection(bool usesScorePolicy, BiblicalLanguage language, LanguageSkill skill)
{
    return usesScorePolicy && (skill != LanguageSkill::comprehension || language == BiblicalLanguage::hebrew);
}

// Fills the table from row 0 for the headers and column 0 for the language names, so scores start
// at row 1, column 1. HomeScoreGrid measures its lines on that first row and column, which
// therefore must have no empty cells.
QWidget* homeFieldScoreGrid(const HomeDashboardModel& model)
{
    auto* grid = new HomeScoreGrid;
    QGridLayout* layout = grid->grid();
    const QString headers[] = {u"Language"_s, u"Read"_s, u"Vocab"_s, u"Morph"_s, u"Comp"_s};
    for (int c = 0; c < 5; ++c) {
        auto* cell = homeText(headers[c]);
        cell->setWordWrap(false);
        cell->setProperty("header", true);
        cell->setFont(scaledFont(cell->font(), kSmallBodyScale, QFont::Bold));
        // The language heading lines up with the names below it, while the skill headings are
        // centred like the scores.
        cell->setAlignment(c == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
        layout->addWidget(cell, 0, c);
        // 1.25 : 1 : 1 : 1 : 1
        layout->setColumnStretch(c, c == 0 ? 5 : 4);
    }
    int r = 1;
    for (const BiblicalLanguage language : kGridLanguages) {
        auto* name = homeText(label(language));
        name->setWordWrap(false);
        layout->addWidget(name, r, 0);
        int c = 1;
        for (const LanguageSkill skill : kGridSkills) {
            const bool projected = homeCellUsesProjection(model.usesScorePolicy, language, skill);
            const QString text = projected ? homeProjectedScoreLabel(model.scoreSnapshot, language, skill)
                                           : homeLegacyScoreLabel(model.progression, language, skill);
            // The cell is named by wire ids and not by the shown labels, so changing a label's
            // wording leaves the name as it is.
            auto* cell = homeText(text, u"homeScoreCell."_s + toWireId(language) + u'.' + toWireId(skill));
            cell->setAlignment(Qt::AlignCenter);
            // Two lines under the policy (a projection's label can be long), one otherwise.
            cell->setWordWrap(model.usesScorePolicy);
            layout->addWidget(cell, r, c++);
        }
        ++r;
    }
    // Has to come after the loops, since it reaches only labels that are already children of the
    // grid; adding them to the layout made them so. The padding applies to headers, names and
    // scores alike.
    for (auto* cell : grid->findChildren<QLabel*>())
        cell->setContentsMargins(6, 6, 6, 6);
    return grid;
}

// Puts the score table above a wrapping line of figures. XP and streak come from the progression
// context whether or not the score policy is on.
QWidget* homeProgressionPanel(const HomeDashboardModel& model)
{
    QVBoxLayout* body = nullptr;
    auto* panel = homeSectionPanel(u"insights"_s, u"Progress"_s, &body, u"homeProgressPanel"_s);
    body->addWidget(homeFieldScoreGrid(model));
    auto* chips = new QWidget;
    auto* flow = new FlowLayout(chips, 8, 8);
    flow->setContentsMargins(0, 4, 0, 0);
    flow->addWidget(metricChip(u"XP"_s, QString::number(model.progression.context.xpTotal)));
    flow->addWidget(metricChip(u"Streak"_s, QString::number(model.progression.context.currentStreak)));
    // Counts score rows and not distinct games, so one game with three stored results adds three.
    // The lesson figure next to it includes completed lessons as well as those in progress.
    flow->addWidget(metricChip(u"Games"_s, QString::number(model.scores.size())));
    flow->addWidget(metricChip(u"Lessons"_s, QString::number(model.startedLessonCount())));
    body->addWidget(chips);
    return panel;
}

// The open state lives with the caller, so a panel that is built again opens the way the last one
// was left. The pointer must not be null and must outlive the card, as the toggle handler writes
// through it.
QWidget* homeMorePanel(bool* expanded)
{
    auto* card = new HomeCard(HomeCard::Tone::surface);
    card->setObjectName(u"homeMorePanel"_s);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 8, 16, 8);
    auto* toggle = new QToolButton;
    toggle->setObjectName(u"homeMoreToggle"_s);
    toggle->setText(u"More"_s);
    toggle->setCheckable(true);
    // Set before the handler is connected, so restoring the state doesn't run it; the rows'
    // visibility and the arrow are set separately below.
    toggle->setChecked(*expanded);
    toggle->setAutoRaise(true);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setFont(scaledFont(toggle->font(), 1.15, QFont::DemiBold));
    toggle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(toggle);
    auto* rows = new QWidget;
    rows->setObjectName(u"homeMoreRows"_s);
    auto* rowColumn = new QVBoxLayout(rows);
    rowColumn->setContentsMargins(0, 0, 0, 0);
    // Describes one row as data. A row without an argument passes an empty variant along with its
    // route.
    struct MoreRow {
        QString key, icon, title, subtitle, route;
        QVariant argument;
    };
    const std::vector<MoreRow> entries{
        {u"badges"_s, u"military_tech"_s, u"Badges"_s, u"View accomplishments as they are added."_s, routes::settings,
         settingsHome()},
        {u"updates"_s, u"system_update"_s, u"Updates"_s, u"Check whether the downloaded resources are up to date."_s,
         routes::updates, {}},
        {u"discuss"_s, u"forum"_s, u"Discuss"_s, u"Open community topics and support discussions."_s, routes::discuss, {}},
        {u"maps"_s, u"map"_s, u"Maps"_s, u"Open the map and timeline workspace."_s, routes::maps, {}}};
    std::vector<QWidget*> built;
    // The handlers copy the route and argument, because the entries list is local and is gone by
    // the time a row is clicked.
    for (const auto& entry : entries)
        built.push_back(homeActionRow(entry.key, entry.icon, entry.title, entry.subtitle, u"Open"_s,
                                      [card, route = entry.route, argument = entry.argument] {
                                          homePush(card, route, argument);
                                      }));
    addRows(rowColumn, built);
    rows->setVisible(*expanded);
    column->addWidget(rows);
    // Shared by the initial setup and the toggle handler, so both pick the arrow by the same rule:
    // it points up while the rows are open.
    auto setIcon = [toggle](bool open) { setThemedIcon(toggle, open ? u"expand_less"_s : u"expand_more"_s, 22); };
    setIcon(*expanded);
    // Stores the new state in the caller's flag first, then brings the rows and the arrow in line
    // with it. With the rows widget as context, the connection ends when that widget is destroyed.
    QObject::connect(toggle, &QToolButton::toggled, rows, [rows, expanded, setIcon](bool open) {
        *expanded = open;
        rows->setVisible(open);
        setIcon(open);
    });
    return card;
}

} // namespace zyv
