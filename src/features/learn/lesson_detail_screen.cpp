/*
 * Shows one lesson as a scrolling page and keeps the learner's progress record in step with both
 * the buttons and the video. Building the content and loading the record happen once in the
 * constructor and again whenever another lesson is chosen in place. Button clicks and playback
 * events both end in setProgress, which saves first and changes what is shown only after that. The
 * player's position reports are kept in the page, and the timestamp link is worked out from the
 * latest one when it is used. Requests to stop the sound all pass through pauseVideo.
 */
#include "features/learn/lesson_detail_screen.h"

#include "core/access/user_access_profile.h"
#include "core/achievements/achievement_award_service.h"
#include "core/links/app_link_resolver.h"
#include "core/support/support_prompt_controller.h"
#include "core/user_data/user_data_repositories.h"
#include "features/learn/learn_state.h"
#include "features/learn/learn_video_player.h"
#include "features/learn/lesson_sections_view.h"
#include "platform/async/spawn.h"
#include "platform/http/zyv_api_config.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/app_link_chip.h"
#include "shared/widgets/page_actions_button.h"
#include "shared/widgets/app_navigation_bar.h"
#include "shared/widgets/content_actions_region.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/support_invitation.h"
#include "ui/app_theme.h"
#include "ui/navigator.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zyv {

using namespace Qt::StringLiterals;

namespace {

QLabel* lessonPlainLabel(const QString& text, const QString& objectName)
{
    auto* label = new QLabel(text);
    // Without this QLabel guesses the format, and a title that looks like markup would be rendered
    // instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setObjectName(objectName);
    return label;
}

// "Label: value", the label bold; the value is outside text.
QLabel* lessonMetadataLine(const QString& label, const QString& value, const QString& objectName)
{
    // Both parts are escaped because the line is rich text: a value such as "a < b" must show as
    // typed. The accessible name below is plain text, so it takes them unescaped.
    auto* line = new QLabel(u"<b>"_s + label.toHtmlEscaped() + u":</b> "_s + value.toHtmlEscaped());
    line->setTextFormat(Qt::RichText);
    line->setWordWrap(true);
    line->setObjectName(objectName);
    line->setAccessibleName(label + u": "_s + value);
    return line;
}

} // namespace

QString lessonDescriptionSummary(const QString& description)
{
    // For example, a blank line followed by "  Intro " and "More" gives "Intro".
    for (const QString& line : description.split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return {};
}

QString compactLessonDuration(int64_t seconds)
{
    // A negative length counts as zero and gives "0:00".
    seconds = std::max<int64_t>(0, seconds);
    const qlonglong minutes = seconds / 60;
    const qlonglong rest = seconds % 60;
    // 3725 seconds is 62 minutes and 5 seconds, which gives "1:02:05"; 65 seconds falls through to
    // the short form, "1:05".
    if (minutes >= 60)
        return u"%1:%2:%3"_s.arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0')).arg(rest, 2, 10, QLatin1Char('0'));
    return u"%1:%2"_s.arg(minutes).arg(rest, 2, 10, QLatin1Char('0'));
}

QString lessonAppLink(const QString& courseId, const QString& lessonId)
{
    return u"zyv://lesson/"_s + courseId + u'/' + lessonId;
}

QString lessonTimestampAppLink(const QString& courseId, const QString& lessonId, std::optional<double> positionSeconds)
{
    qint64 whole = 0;
    // NaN and infinity are left out first, because rounding them to an integer has no defined
    // result. The inner clamp keeps huge values within what llround can return, and the outer one
    // sets the real limits: 90000.0 becomes 86401 and then 86400, -0.7 becomes -1 and then 0, and
    // 12.5 becomes 13.
    if (positionSeconds && std::isfinite(*positionSeconds))
        whole = std::clamp<qint64>(qint64(std::llround(std::clamp(*positionSeconds, -1.0, 86401.0))), 0, 86400);
    return lessonAppLink(courseId, lessonId) + u'/' + QString::number(whole);
}

LessonDetailScreen::LessonDetailScreen(ServiceContainer& services, CourseMetadata course, LessonMetadata lesson,
                                       std::optional<int> startSeconds, QWidget* parent)
    : QWidget(parent), m_services(services), m_course(std::move(course)), m_lesson(std::move(lesson)),
      m_startSeconds(startSeconds)
{
    setObjectName(u"lessonDetailScreen"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_actions = new PageActionsButton(pageTargets(), u"Page actions"_s, false, [this] { pauseVideo(); });
    m_actions->setObjectName(u"lessonPageActions"_s);
    m_bar = new AppNavigationBar(m_course.title, this, {m_actions});
    outer->addWidget(m_bar);
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    outer->addWidget(m_scroll, 1);
    // The order matters: loadProgress ends in refresh, which writes to the progress line and
    // buttons that buildContent creates.
    buildContent();
    loadProgress();
    // A video keeps no sound going while the learner is in another application.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            pauseVideo();
    });
}

LessonDetailScreen::~LessonDetailScreen()
{
    // The observer was given a pointer to this page, so it has to let go before the page is gone.
    if (m_subscribed)
        appRouteObserver().unsubscribe(this);
}

void LessonDetailScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    subscribeToRoute();
}

// Called on each show: until subscribeFor succeeds the next show tries again, and after that the
// flag prevents a second subscription.
void LessonDetailScreen::subscribeToRoute()
{
    if (!m_subscribed)
        m_subscribed = appRouteObserver().subscribeFor(this, this);
}

void LessonDetailScreen::didPushNext()
{
    pauseVideo();
}

void LessonDetailScreen::pauseVideo()
{
    // Counted even when the lesson has no player, so the number tells requests and not actual
    // pauses.
    ++m_pauseCount;
    if (m_player)
        m_player->pause();
}

std::vector<PageActionTarget> LessonDetailScreen::pageTargets()
{
    PageActionTarget lessonTarget;
    lessonTarget.label = m_lesson.title;
    lessonTarget.appLink = lessonAppLink(m_course.id, m_lesson.id);
    lessonTarget.suggestionType = SuggestionType::courseAssociation;
    lessonTarget.icon = u"school"_s;
    PageActionTarget timestampTarget;
    timestampTarget.label = m_lesson.title + u" timestamp"_s;
    // The fixed link points at the start of the lesson; the resolver below gives the link for the
    // current position, or 0 when none has been reported yet.
    timestampTarget.appLink = lessonTarget.appLink + u"/0"_s;
    // Computed when used: the position moves while the page is shown.
    timestampTarget.appLinkResolver = [this]() -> std::optional<QString> {
        return lessonTimestampAppLink(m_course.id, m_lesson.id, m_positionSeconds);
    };
    timestampTarget.suggestionType = SuggestionType::courseAssociation;
    timestampTarget.icon = u"schedule"_s;
    return {lessonTarget, timestampTarget};
}

void LessonDetailScreen::selectLesson(const LessonMetadata& lesson)
{
    // Choosing the lesson already shown does nothing, so its video and position are left alone.
    if (lesson.id == m_lesson.id)
        return;
    // Must come before buildContent, which drops the pointer to the old player while that player
    // still lives until its deferred deletion.
    pauseVideo();
    m_lesson = lesson;
    // A start time given to the constructor belongs to the first lesson; cleared before
    // buildContent, which hands it to the new player.
    m_startSeconds.reset();
    m_positionSeconds.reset();
    // currentProgress and setProgress compare only the course of the record, not its lesson. A
    // record left over from the previous lesson would pass that test, and its start time could be
    // copied into this one's.
    m_record.reset();
    m_actions->setTargets(pageTargets());
    buildContent();
    loadProgress();
}

void LessonDetailScreen::buildContent()
{
    const auto& scheme = AppTheme::active().scheme;
    // The old page may hold the row whose click brought us here: it goes once that click is done.
    if (QWidget* old = m_scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    // The old player goes with the old page. A lesson without a player leaves this null, which
    // pauseVideo checks for.
    m_player = nullptr;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(12);

    auto* title = lessonPlainLabel(m_lesson.title, u"lessonTitle"_s);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    column->addWidget(title);

    // A lesson of text alone is read, not watched: no empty player above it.
    if (m_lesson.media.hasVideo() || m_lesson.sections.empty()) {
        auto* config = m_services.find<ZYVApiConfig>();
        // A lesson with neither video nor sections gets a player too, so that the page says why
        // there is nothing to watch. A missing configuration and an unconfigured one both become
        // an empty base URL.
        auto* player = new LearnVideoPlayer(m_lesson.media.videoId, m_lesson.title, m_startSeconds,
                                            config && config->isConfigured() ? config->baseUrl() : QString());
        connect(player, &LearnVideoPlayer::positionChanged, this, [this](double seconds) { m_positionSeconds = seconds; });
        connect(player, &LearnVideoPlayer::playbackStarted, this, &LessonDetailScreen::playbackStarted);
        connect(player, &LearnVideoPlayer::playbackEnded, this, &LessonDetailScreen::playbackEnded);
        column->addWidget(player);
        m_player = player;
    }

    // A placeholder: refresh fills in the text once loadProgress has run, so this must exist
    // before then.
    m_progressLine = lessonMetadataLine(u"Progress"_s, u"Loading..."_s, u"lessonProgressLine"_s);
    column->addWidget(m_progressLine);
    if (m_lesson.durationSeconds)
        column->addWidget(lessonMetadataLine(u"Duration"_s, compactLessonDuration(*m_lesson.durationSeconds),
                                             u"lessonDuration"_s));
    // A description of blank lines alone adds nothing. The copy action gets the same single line
    // that is shown, not the whole description.
    if (const QString summary = lessonDescriptionSummary(m_lesson.description); !summary.isEmpty()) {
        ContentActionTarget target;
        target.kind = ContentActionTargetKind::lessonDescription;
        target.label = m_lesson.title;
        target.copyText = summary;
        target.appLink = lessonAppLink(m_course.id, m_lesson.id);
        target.suggestionType = SuggestionType::courseAssociation;
        column->addWidget(new ContentActionsRegion(
            target, lessonMetadataLine(u"Description"_s, summary, u"lessonDescription"_s)));
    }
    if (!m_lesson.sections.empty()) {
        column->addWidget(buildLessonSections(m_lesson, [this](const LessonSection& section) {
            // The task may still be running after the page has closed, so it gets a QPointer,
            // which turns null when the page is destroyed.
            spawn(practiseLessonWords(QPointer<QWidget>(this), &m_services, m_lesson.title, section), "practise lesson words");
        }));
    }
    auto* buttons = new QHBoxLayout;
    m_markStarted = new QPushButton(AppIcon::icon(u"play_arrow"_s, scheme.primary, 20), u"Mark Started"_s);
    m_markStarted->setObjectName(u"lessonMarkStarted"_s);
    m_markCompleted = new QPushButton(AppIcon::icon(u"check"_s, scheme.primary, 20), u"Mark Completed"_s);
    m_markCompleted->setObjectName(u"lessonMarkCompleted"_s);
    m_markNotStarted = new QPushButton(AppIcon::icon(u"replay"_s, scheme.primary, 20), u"Mark Not Started"_s);
    m_markNotStarted->setObjectName(u"lessonMarkNotStarted"_s);
    for (auto* b : {m_markStarted, m_markCompleted, m_markNotStarted})
        buttons->addWidget(b);
    buttons->addStretch(1);
    column->addLayout(buttons);
    connect(m_markStarted, &QPushButton::clicked, this, [this] { setProgress(LessonProgress::inProgress); });
    connect(m_markCompleted, &QPushButton::clicked, this, [this] { setProgress(LessonProgress::completed); });
    connect(m_markNotStarted, &QPushButton::clicked, this, [this] { setProgress(LessonProgress::notStarted); });

    if (!m_lesson.linkTargets.isEmpty()) {
        column->addWidget(lessonPlainLabel(u"Related links"_s, u"lessonLinksHeading"_s));
        auto* linkRow = new QWidget;
        linkRow->setObjectName(u"lessonRelatedLinks"_s);
        auto* links = new FlowLayout(linkRow, 6, 6);
        links->setContentsMargins(0, 0, 0, 0);
        for (const auto& link : m_lesson.linkTargets) {
            auto* chip = new AppLinkChip(link);
            chip->setObjectName(u"lessonLink"_s);
            links->addWidget(chip);
        }
        column->addWidget(linkRow);
    }
    if (!m_course.lessons.empty()) {
        column->addWidget(lessonPlainLabel(u"Course videos"_s, u"lessonCourseVideosHeading"_s));
        for (const auto& lesson : m_course.lessons) {
            const bool selected = lesson.id == m_lesson.id;
            // The lesson being shown has a play icon in place of its number. Another lesson with
            // order 3, title "Letters" and 65 seconds reads "3  Letters" with "1:05" on the line
            // below.
            QString text = (selected ? QString() : QString::number(lesson.order) + u"  "_s) + lesson.title;
            if (lesson.durationSeconds)
                text += u"\n"_s + compactLessonDuration(*lesson.durationSeconds);
            auto* row = new QPushButton(text);
            row->setObjectName(u"lessonCourseVideo."_s + lesson.id);
            row->setFlat(true);
            row->setProperty("selected", selected);
            row->setStyleSheet(selected ? u"QPushButton { text-align: left; padding: 8px; border-radius: 8px; "
                                          "background: %1; color: %2; }"_s
                                              .arg(scheme.primaryContainer.name(), scheme.onPrimaryContainer.name())
                                        : u"QPushButton { text-align: left; padding: 8px; color: %1; }"_s.arg(scheme.onSurface.name()));
            // The current row has no click handler. The others each hold their own copy of their
            // lesson, which stays valid while selectLesson replaces the page, since the old row is
            // deleted later.
            if (selected)
                row->setIcon(AppIcon::icon(u"play_arrow"_s, scheme.onPrimaryContainer, 20));
            else
                connect(row, &QPushButton::clicked, this, [this, lesson] { selectLesson(lesson); });
            column->addWidget(row);
        }
    }
    column->addStretch(1);
    // The scroll area takes ownership here. It would delete a page still set in it at once, which
    // is why the old one was taken out at the start.
    m_scroll->setWidget(content);
    labelLessonVerseChips(content, m_services);
}

// Answers notStarted while the record is still unknown as well, so callers that must tell the two
// apart check m_loading too.
LessonProgress LessonDetailScreen::currentProgress() const
{
    if (m_loading || !m_record || m_record->courseId != m_course.id)
        return LessonProgress::notStarted;
    return lessonProgressFromName(m_record->status);
}

void LessonDetailScreen::loadProgress()
{
    // Stays set when there is no repository or the read throws. A read that finds no record does
    // clear it, and the lesson then counts as not started.
    m_loading = true;
    if (auto* repository = m_services.find<LessonProgressRepository>()) {
        try {
            m_record = repository->lessonProgress(m_lesson.id);
            m_loading = false;
        } catch (const std::exception&) {
            // The line keeps "Loading..." until another lesson is chosen.
        }
    }
    refresh();
}

// Each button is disabled when it would set the state already shown. While loading, that state is
// notStarted, so the other two buttons stay usable, and a successful save through them ends the
// loading state.
void LessonDetailScreen::refresh()
{
    const LessonProgress progress = currentProgress();
    const QString value = m_loading ? u"Loading..."_s : lessonProgressLabel(progress);
    // Repeats the markup lessonMetadataLine builds, because this replaces the whole text of that
    // label; the two have to stay alike.
    m_progressLine->setText(u"<b>Progress:</b> "_s + value.toHtmlEscaped());
    m_progressLine->setAccessibleName(u"Progress: "_s + value);
    m_markStarted->setEnabled(progress != LessonProgress::inProgress);
    m_markCompleted->setEnabled(progress != LessonProgress::completed);
    m_markNotStarted->setEnabled(progress != LessonProgress::notStarted);
}

void LessonDetailScreen::playbackStarted()
{
    // Watching counts as learning time for the support engine, every time playback starts.
    markSupportLearning(this, true);
    // Only a lesson not yet started moves on, so replaying a completed one does not set it back.
    // Nothing is written while the record is unknown, because it might already say completed.
    if (!m_playbackWrite && !m_loading && currentProgress() == LessonProgress::notStarted)
        setProgressFromPlayback(LessonProgress::inProgress);
}

void LessonDetailScreen::playbackEnded()
{
    // Reaching the end completes a lesson from either earlier state. One already completed is left
    // alone, which keeps its first completion time.
    if (!m_playbackWrite && !m_loading && currentProgress() != LessonProgress::completed)
        setProgressFromPlayback(LessonProgress::completed);
}

void LessonDetailScreen::setProgressFromPlayback(LessonProgress value)
{
    // While the flag is set, playbackStarted and playbackEnded write nothing, so a playback event
    // that arrives during the save cannot start another one inside it.
    m_playbackWrite = true;
    setProgress(value);
    m_playbackWrite = false;
}

// Builds a whole new record instead of editing the old one, so a field not set below is cleared.
// Without a repository it returns without a message. The follow-up work, from the session count to
// the sync, runs only after a successful save.
void LessonDetailScreen::setProgress(LessonProgress value)
{
    auto* repository = m_services.find<LessonProgressRepository>();
    if (!repository)
        return;
    const UtcTime now = UtcTime::now();
    // A record from another course must not lend its start time to this one.
    const bool ownRecord = m_record && m_record->courseId == m_course.id;
    UserLessonProgress record;
    record.lessonId = m_lesson.id;
    record.courseId = m_course.id;
    record.status = lessonProgressName(value);
    // The first start time is kept: a lesson started at 10:00 and completed at 10:20 stores both
    // times, while one completed straight from not started gets the same moment for both. Going
    // back to not started clears both.
    if (value != LessonProgress::notStarted)
        record.startedAt = ownRecord && m_record->startedAt ? m_record->startedAt : std::optional<UtcTime>(now);
    // Set for this state alone, so moving a completed lesson back to in progress drops its
    // completion time.
    if (value == LessonProgress::completed)
        record.completedAt = now;
    record.updatedAt = now;
    try {
        repository->saveLessonProgress(record);
    } catch (const std::exception&) {
        SnackBarHost::show(this, u"Could not save lesson progress. Please try again."_s);
        return;
    }
    // Reached only after the save went through. Clearing the loading flag also lets the page
    // recover when the earlier read had failed.
    m_record = record;
    m_loading = false;
    // A session counts only when the page is on screen at completion. A lesson completed while the
    // page is hidden still goes through the achievements and the sync below.
    if (value == LessonProgress::completed && isVisible()) {
        if (auto* engine = m_services.find<SupportPromptController>()) {
            markSupportLearning(this, false);
            engine->recordCompletedSession();
        }
    }
    // Evaluated after the record is saved, and as a signed-out user when no access profile is
    // registered.
    if (value == LessonProgress::completed) {
        if (auto* achievements = m_services.find<AchievementAwardService>()) {
            const auto* profile = m_services.find<UserAccessProfile>();
            spawn(achievements->evaluateAndAward(profile ? *profile : UserAccessProfile::signedOut()), "lesson achievements");
        }
    }
    // The page shows the new state at once and does not wait for the sync, which is started for
    // every saved state and not just for completion.
    refresh();
    spawn(syncLessonProgress(m_services), "lesson progress sync");
}

} // namespace zyv

#include "moc_lesson_detail_screen.cpp"
