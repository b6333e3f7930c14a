/*
 * Shows the courses with their lessons, a card to continue a lesson and a search panel that floats
 * over the list. LearnState holds the courses and progress, and its changed signal runs rebuild(),
 * which throws the rows away, builds them again, refreshes the search and opens the route's lesson
 * once. The state is reloaded at the start, after a progress sync and after a lesson page has been
 * pushed and finished. Work that needs a finished layout or a place in the navigator waits for a
 * turn of the event loop. Coroutines hold the screen by QPointer, as it may be gone when they
 * resume.
 */
#include "features/learn/learn_screen.h"

#include "core/learn/course_catalog_repository.h"
#include "core/links/app_link_route_target.h"
#include "core/links/link_route_args.h"
#include "core/user_data/user_data_repositories.h"
#include "features/learn/learn_state.h"
#include "features/learn/lesson_detail_screen.h"
#include "platform/async/spawn.h"
#include "platform/http/network_manager.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/tutorial_help_button.h"
#include "ui/app_theme.h"
#include "ui/navigator.h"
#include "ui/service_container.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zyv {

using namespace Qt::StringLiterals;

namespace {

// A completed course takes the secondary colour when the scheme has no tertiary one. With no
// default label, the compiler can warn when a state is added.
QColor learnProgressColor(LearnerCourseState state, const ColorScheme& scheme)
{
    switch (state) {
    case LearnerCourseState::inProgress: return scheme.primary;
    case LearnerCourseState::completed: return scheme.tertiary.isValid() ? scheme.tertiary : scheme.secondary;
    case LearnerCourseState::notStarted: break;
    }
    return scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant : scheme.onSurface;
}

QString learnStateIcon(LearnerCourseState state)
{
    switch (state) {
    case LearnerCourseState::inProgress: return u"play_circle_outline"_s;
    case LearnerCourseState::completed: return u"check_circle_outline"_s;
    case LearnerCourseState::notStarted: break;
    }
    return u"school"_s;
}

QLabel* learnIconLabel(const QString& name, const QColor& color, int size)
{
    auto* label = new QLabel;
    label->setPixmap(AppIcon::icon(name, color, size).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

QLabel* learnPlainLabel(const QString& text, const char* objectName = nullptr)
{
    auto* label = new QLabel(text);
    // Course and lesson texts are shown as they are: left to detect the format, QLabel would
    // render a title that holds markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (objectName)
        label->setObjectName(QString::fromLatin1(objectName));
    return label;
}

// 4 MiB, counted on the bytes received and not on the decoded picture.
constexpr qint64 kMaxThumbnailBytes = 4 * 1024 * 1024;

// A lesson's picture, 56 by 36, cropped to fill with softened corners; the play icon stands in
// until it arrives and stays when it cannot be loaded.
QLabel* learnLessonThumbnail(const QString& url, const QColor& iconColor)
{
    auto* label = new QLabel;
    label->setObjectName(u"learnLessonThumbnail"_s);
    label->setFixedSize(56, 36);
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(AppIcon::icon(u"play_circle_outline"_s, iconColor, 24).pixmap(24, 24));
    QNetworkRequest request{QUrl(url)};
    request.setMaximumRedirectsAllowed(0);
    QNetworkReply* reply = http::threadNetworkManager().get(request);
    // The reply goes with the row: a list rebuilt while pictures load cancels them.
    reply->setParent(label);
    // Checked while the bytes arrive, so it needs no announced length. abort() ends in finished
    // with an error, and the handler below then leaves the play icon.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxThumbnailBytes)
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, label, [label, reply] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError)
            return;
        QImage image;
        if (!image.loadFromData(reply->readAll()) || image.isNull())
            return;
        // Works in device pixels. At ratio 2 the label is 112 by 72; a picture of 320 by 180 is
        // scaled to 128 by 72 and drawn from x = -8, which cuts 8 pixels from either side.
        const qreal ratio = label->devicePixelRatioF();
        const QSize size = label->size() * ratio;
        const QImage scaled = image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        QPixmap picture(size);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 6 * ratio, 6 * ratio);
        painter.setClipPath(clip);
        painter.drawImage(QPointF((size.width() - scaled.width()) / 2.0, (size.height() - scaled.height()) / 2.0),
                          scaled);
        painter.end();
        // Set only after painting, so the coordinates above stay device pixels; the label then
        // shows the picture at 56 by 36.
        picture.setDevicePixelRatio(ratio);
        label->setPixmap(picture);
        label->setProperty("loaded", true);
    });
    return label;
}

// A flat row button holding an icon (or the given leading picture), a title, a subtitle and a
// chevron.
QPushButton* learnRowButton(const QString& objectName, const QString& icon, const QColor& iconColor,
                            const QString& title, const QString& subtitle, QWidget* leading = nullptr)
{
    auto* button = new QPushButton;
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // The button has no text of its own; its title is in a child label, so assistive tools need
    // the name set here.
    button->setAccessibleName(title);
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(12, 8, 12, 8);
    row->addWidget(leading ? leading : learnIconLabel(icon, iconColor, 24));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = learnPlainLabel(title);
    titleLabel->setObjectName(u"title"_s);
    texts->addWidget(titleLabel);
    if (!subtitle.isEmpty()) {
        auto* sub = learnPlainLabel(subtitle);
        sub->setObjectName(u"subtitle"_s);
        QFont f = sub->font();
        f.setPointSizeF(f.pointSizeF() * kSmallBodyScale);
        sub->setFont(f);
        texts->addWidget(sub);
    }
    row->addLayout(texts, 1);
    row->addWidget(learnIconLabel(u"chevron_right"_s, iconColor, 20));
    // Clicks on a label must reach the button. This runs after the layouts are joined, when the
    // labels have become the button's children and can be found, the leading picture among them.
    for (auto* child : button->findChildren<QLabel*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A push button sizes itself by its own text and icon and ignores the layout inside, so the
    // row's height is set as the minimum.
    button->setMinimumHeight(row->sizeHint().height());
    return button;
}

// Out of the tree at once, deleted later: the row whose click rebuilt the list may still be running.
void discardLearnWidget(QWidget* widget)
{
    // Leaving the parent at once also keeps findChild() from meeting an old row by its object
    // name, which its replacement may share.
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

} // namespace

LearnScreen::LearnScreen(ServiceContainer& services, std::optional<QString> initialCourseId,
                         std::optional<QString> initialLessonId, std::optional<int> initialStartSeconds,
                         QWidget* parent)
    : QWidget(parent), m_services(services),
      m_state(new LearnState(services.find<CourseCatalogRepository>(), services.find<LessonProgressRepository>(), this)),
      m_initialCourseId(std::move(initialCourseId)), m_initialLessonId(std::move(initialLessonId)),
      m_initialStartSeconds(initialStartSeconds)
{
    setObjectName(u"learnScreen"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(u"learnScreenList"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    m_content = new QWidget;
    m_list = new QVBoxLayout(m_content);
    m_list->setContentsMargins(16, 16, 16, 24);
    m_list->setSpacing(12);
    scroll->setWidget(m_content);
    outer->addWidget(scroll);

    // A child of the screen but in no layout, so it floats over the list; placeSearch() gives it
    // its place.
    m_search = new QFrame(this);
    m_search->setObjectName(u"learnSearchOverlay"_s);
    m_search->setFrameShape(QFrame::StyledPanel);
    m_search->setAutoFillBackground(true);
    auto* searchLayout = new QVBoxLayout(m_search);
    searchLayout->setContentsMargins(6, 6, 6, 6);
    auto* searchRow = new QHBoxLayout;
    m_searchToggle = new QToolButton;
    m_searchToggle->setObjectName(u"learnSearchToggle"_s);
    m_searchToggle->setAutoRaise(true);
    searchRow->addWidget(m_searchToggle);
    m_query = new QLineEdit;
    m_query->setObjectName(u"learnSearchField"_s);
    m_query->setPlaceholderText(u"Search courses and lessons"_s);
    searchRow->addWidget(m_query, 1);
    searchLayout->addLayout(searchRow);
    m_results = new QWidget;
    m_results->setObjectName(u"learnSearchResults"_s);
    new QVBoxLayout(m_results);
    m_results->layout()->setContentsMargins(0, 0, 0, 0);
    searchLayout->addWidget(m_results);
    connect(m_searchToggle, &QToolButton::clicked, this, &LearnScreen::toggleSearch);
    connect(m_query, &QLineEdit::textChanged, this, &LearnScreen::rebuildSearch);

    // Connected before reload(), so no change is missed. The direct rebuild() fills the page until
    // the first change arrives.
    connect(m_state, &LearnState::changed, this, &LearnScreen::rebuild);
    rebuild();
    m_state->reload();
    // One sync after the first frame; a sync that ran shows its changes.
    QTimer::singleShot(0, this, [this] {
        // The lambda captures nothing and gets the screen as an argument: arguments are copied
        // into the coroutine's frame, while captures would die with the lambda and be gone after a
        // suspension.
        spawn([](QPointer<LearnScreen> self) -> QCoro::Task<> {
            const bool ran = co_await syncLessonProgress(self->m_services);
            // The screen may have been deleted during the sync; a hidden one is not reloaded.
            if (self && ran && self->isVisible())
                self->m_state->reload();
        }(this), "learn progress sync");
    });
}

LearnScreen::~LearnScreen() = default;

QWidget* LearnScreen::statusMessage(const QString& icon, const QString& title, const QString& text)
{
    const auto& scheme = AppTheme::active().scheme;
    auto* box = new QWidget;
    box->setObjectName(u"learnStatusMessage"_s);
    box->setMaximumWidth(420);
    auto* column = new QVBoxLayout(box);
    auto* iconLabel = learnIconLabel(icon, scheme.onSurfaceVariant, 44);
    column->addWidget(iconLabel, 0, Qt::AlignHCenter);
    auto* titleLabel = learnPlainLabel(title, "learnStatusTitle");
    QFont f = titleLabel->font();
    f.setPointSizeF(f.pointSizeF() * 1.3);
    titleLabel->setFont(f);
    titleLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(titleLabel);
    auto* textLabel = learnPlainLabel(text, "learnStatusText");
    textLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(textLabel);
    return box;
}

// Builds one course: a checkable header, a progress bar and the lesson rows, which exist from the
// start and are only hidden while the course is folded.
QWidget* LearnScreen::courseTile(const CourseMetadata& course)
{
    const auto& scheme = AppTheme::active().scheme;
    const auto& data = m_state->data();
    // A course without an entry gives an empty map, and a lesson missing from it counts as not
    // started.
    const LessonProgressMap progressMap = data.progressByCourse.value(course.id);
    const auto progress = learnerCourseProgress(course, progressMap);
    const QColor color = learnProgressColor(progress.state, scheme);
    // Open for the route's course and the one last picked in the search. An unset route id equals
    // no course.
    const bool expanded = course.id == m_initialCourseId || course.id == m_expandedCourseId;

    auto* card = new QFrame;
    card->setObjectName(u"learn.course."_s + course.id);
    card->setFrameShape(QFrame::StyledPanel);
    card->setProperty("startsExpanded", expanded);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = learnRowButton(u"learnCourseHeader"_s, learnStateIcon(progress.state), color, course.title,
                                  progress.compactLabel());
    header->setCheckable(true);
    header->setChecked(expanded);
    column->addWidget(header);
    // With no lessons the range would be 0 to 0, which QProgressBar shows as a busy indicator.
    if (progress.totalLessons > 0) {
        auto* bar = new QProgressBar;
        bar->setObjectName(u"learnCourseProgressBar"_s);
        bar->setTextVisible(false);
        bar->setFixedHeight(3);
        bar->setRange(0, progress.totalLessons);
        bar->setValue(progress.completedLessons);
        bar->setStyleSheet(u"QProgressBar { border: none; background: %1; } QProgressBar::chunk { background: %2; }"_s
                               .arg(scheme.surfaceContainerHighest.name(), color.name()));
        column->addWidget(bar);
    }
    auto* lessons = new QWidget;
    lessons->setObjectName(u"learnCourseLessons"_s);
    auto* lessonColumn = new QVBoxLayout(lessons);
    lessonColumn->setContentsMargins(8, 4, 8, 8);
    if (course.lessons.empty()) {
        auto* row = new QHBoxLayout;
        row->addWidget(learnIconLabel(u"video_library"_s, scheme.onSurfaceVariant, 20));
        row->addWidget(learnPlainLabel(u"No lessons have been published for this course yet."_s, "learnNoLessons"), 1);
        lessonColumn->addLayout(row);
    }
    for (const auto& lesson : course.lessons) {
        const LessonProgress state = progressMap.value(lesson.id, LessonProgress::notStarted);
        QString subtitle = lessonProgressLabel(state);
        if (lesson.durationSeconds)
            subtitle += u" - "_s + compactLessonDuration(*lesson.durationSeconds);
        const QString thumbnail = lesson.thumbnailUrl.value_or(QString()).trimmed();
        // Other values, such as a blank or a bare file name, give no leading picture, and
        // learnRowButton() draws the icon instead.
        QWidget* leading = thumbnail.startsWith(u"http"_s) ? learnLessonThumbnail(thumbnail, scheme.primary) : nullptr;
        auto* row = learnRowButton(u"learn.lesson."_s + course.id + u'.' + lesson.id, u"play_circle_outline"_s,
                                   scheme.primary, lesson.title, subtitle, leading);
        if (course.id == m_initialCourseId && lesson.id == m_initialLessonId) {
            row->setProperty("highlighted", true);
            row->setStyleSheet(u"QPushButton { border: 2px solid %1; border-radius: 8px; }"_s.arg(scheme.primary.name()));
        }
        // The handler holds copies, since a reload may replace the data that these references
        // point into while the row can still be clicked.
        connect(row, &QPushButton::clicked, this, [this, course, lesson] { openLesson(course, lesson); });
        lessonColumn->addWidget(row);
    }
    lessons->setVisible(expanded);
    column->addWidget(lessons);
    // The check was set before this connection, so the starting visibility is set separately; from
    // here on the header's toggle drives it.
    connect(header, &QPushButton::toggled, lessons, &QWidget::setVisible);
    return card;
}

// Builds the whole page from the state. With a failure or no courses only a message is shown, and
// the route's lesson stays pending for a later rebuild.
void LearnScreen::rebuild()
{
    // takeAt() hands over the layout item but does not delete it or its widget, so both are
    // disposed of here; stretches have no widget.
    while (auto* item = m_list->takeAt(0)) {
        if (auto* w = item->widget())
            discardLearnWidget(w);
        delete item;
    }
    const auto& data = m_state->data();
    const bool failed = m_state->status() == LearnState::Status::failed;
    m_search->setVisible(!failed && !data.courses.empty());
    if (failed || data.courses.empty()) {
        m_list->addStretch(1);
        m_list->addWidget(failed ? statusMessage(u"cloud_off"_s, u"Courses are unavailable"_s,
                                                 u"The bundled course list could not be loaded. Try again after resource sync finishes."_s)
                                 : statusMessage(u"school"_s, u"No courses yet"_s,
                                                 u"Learn courses will appear here after a course pack is available."_s),
                          0, Qt::AlignHCenter);
        m_list->addStretch(1);
        return;
    }
    auto* help = new TutorialHelpButton(u"learn-lessons"_s, u"Watch tutorial"_s);
    m_list->addWidget(help, 0, Qt::AlignLeft);
    if (const auto resume = data.resumeTarget()) {
        const auto& scheme = AppTheme::active().scheme;
        auto* card = learnRowButton(u"learnResumeCard"_s, u"play_arrow"_s, scheme.onPrimaryContainer,
                                    u"Continue lesson"_s, resume->course.title + u" - "_s + resume->lesson.title);
        // learnRowButton() makes a flat button, which most styles draw without a background until
        // it is pressed; this card needs one.
        card->setFlat(false);
        // The labels inside take their colour from the card, not from the page behind it.
        card->setStyleSheet(u"QPushButton#learnResumeCard { background: %1; color: %2; border: none; border-radius: 12px; }"
                            "QPushButton#learnResumeCard QLabel { color: %2; background: transparent; }"_s
                                .arg(scheme.primaryContainer.name(), scheme.onPrimaryContainer.name()));
        const auto course = resume->course;
        const auto lesson = resume->lesson;
        connect(card, &QPushButton::clicked, this, [this, course, lesson] { openLesson(course, lesson); });
        m_list->addWidget(card);
    }
    for (const auto& course : data.courses)
        m_list->addWidget(courseTile(course));
    m_list->addStretch(1);
    rebuildSearch();
    openInitialLessonIfNeeded();
}

// Runs for each change of the query, each toggle and at the end of a full rebuild(). The old
// results leave as one widget, and the new ones are drawn from the state's present courses.
void LearnScreen::rebuildSearch()
{
    const auto& scheme = AppTheme::active().scheme;
    m_searchToggle->setIcon(AppIcon::icon(m_searchOpen ? u"close"_s : u"search"_s, scheme.onSurface, 22));
    m_searchToggle->setToolTip(m_searchOpen ? u"Close lesson search"_s : u"Search courses and lessons"_s);
    m_query->setVisible(m_searchOpen);
    auto* layout = static_cast<QVBoxLayout*>(m_results->layout());
    while (auto* item = layout->takeAt(0)) {
        if (auto* w = item->widget())
            discardLearnWidget(w);
        delete item;
    }
    const bool showResults = m_searchOpen && !m_query->text().trimmed().isEmpty();
    m_results->setVisible(showResults);
    if (showResults) {
        const auto results = LearnSearchResults::from(m_state->data().courses, m_query->text());
        auto* inner = new QWidget;
        auto* column = new QVBoxLayout(inner);
        column->setContentsMargins(0, 0, 0, 0);
        if (results.isEmpty())
            column->addWidget(learnPlainLabel(u"No course or lesson matches."_s, "learnNoMatches"));
        if (!results.courses.empty())
            column->addWidget(learnPlainLabel(u"Courses"_s, "learnSearchCoursesHeading"));
        for (const auto& course : results.courses) {
            auto* row = learnRowButton(u"learn.search.course."_s + course.id, u"school"_s, scheme.primary, course.title,
                                       QString::number(course.lessons.size()) + u" lessons"_s);
            connect(row, &QPushButton::clicked, this, [this, course] { openSearchCourse(course); });
            column->addWidget(row);
        }
        if (!results.lessons.empty())
            column->addWidget(learnPlainLabel(u"Lessons"_s, "learnSearchLessonsHeading"));
        for (const auto& hit : results.lessons) {
            auto* row = learnRowButton(u"learn.search.lesson."_s + hit.lesson.id, u"play_circle_outline"_s, scheme.primary,
                                       hit.lesson.title, hit.course.title);
            const auto course = hit.course;
            const auto lesson = hit.lesson;
            connect(row, &QPushButton::clicked, this, [this, course, lesson] { openSearchLesson(course, lesson); });
            column->addWidget(row);
        }
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setWidget(inner);
        inner->adjustSize();
        // The rows' height decides the panel's: a hint of 200 gives 204, one of 600 is held at 420
        // and scrolls.
        scroll->setFixedHeight(std::min(420, inner->sizeHint().height() + 4));
        layout->addWidget(scroll);
    }
    placeSearch();
    // New rows report their size once they are polished.
    QTimer::singleShot(0, this, &LearnScreen::placeSearch);
}

void LearnScreen::placeSearch()
{
    // Open, the panel leaves 12 pixels at either side and is at most 360 wide: a page of 300 gives
    // 276. Closed, it is the button and the two margins of 6.
    const int width = m_searchOpen ? std::min(360, std::max(0, this->width() - 24)) : m_searchToggle->sizeHint().width() + 12;
    // Read before the width is fixed below, which resizes the panel at once. During an animation
    // this is the geometry now on screen, so a new one goes on from there.
    const QRect from = m_search->geometry();
    // The height at the panel's new width, measured with the width held.
    m_search->setFixedWidth(width);
    // Earlier height limits are lifted and the layout is computed afresh, so that sizeHint()
    // answers for the present contents.
    m_search->setMinimumHeight(0);
    m_search->setMaximumHeight(QWIDGETSIZE_MAX);
    m_search->layout()->invalidate();
    m_search->layout()->activate();
    const QRect to(this->width() - 12 - width, 10, width, m_search->sizeHint().height());
    // The fixed width has to go, or the animation could not pass through other widths.
    m_search->setMinimumWidth(0);
    m_search->setMaximumWidth(QWIDGETSIZE_MAX);
    m_search->raise();
    // A running animation would move the panel away from the geometry set below.
    if (m_searchAnimation)
        m_searchAnimation->stop();
    // Only a panel on screen that changes size animates; a resize of the page moves it at once.
    if (!isVisible() || !m_search->isVisible() || from.size() == to.size() || from.isEmpty()) {
        m_search->setGeometry(to);
        return;
    }
    if (!m_searchAnimation) {
        m_searchAnimation = new QPropertyAnimation(m_search, "geometry", this);
        m_searchAnimation->setDuration(kSearchResizeMs);
        m_searchAnimation->setEasingCurve(QEasingCurve::OutCubic);
    }
    // Keeps the right edge still while the width changes. On a page of 800, opening from 40 to 360
    // wide starts at x = 787 - 40 + 1 = 748, which ends at the same 787, as QRect::right() is the
    // last pixel inside.
    m_searchAnimation->setStartValue(QRect(to.right() - from.width() + 1, to.top(), from.width(), from.height()));
    m_searchAnimation->setEndValue(to);
    m_searchAnimation->start();
}

void LearnScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeSearch();
}

void LearnScreen::toggleSearch()
{
    m_searchOpen = !m_searchOpen;
    // Clearing a filled field runs rebuildSearch() through textChanged, so m_searchOpen is changed
    // first. An empty field emits nothing, hence the direct call after it.
    if (!m_searchOpen)
        m_query->clear();
    rebuildSearch();
    if (m_searchOpen) {
        m_query->setFocus();
        m_query->selectAll();
    }
}

// Folds the search, opens the chosen course in the list and scrolls to it. The course is the copy
// held by the clicked row's handler; it outlives the rebuild because discarded rows are deleted
// later.
void LearnScreen::openSearchCourse(const CourseMetadata& course)
{
    m_expandedCourseId = course.id;
    m_searchOpen = false;
    m_query->clear();
    rebuild();
    // The new tiles have no position until the layout has run, so the scroll waits for the event
    // loop. It looks the card up by name because another rebuild may have replaced it.
    QTimer::singleShot(0, this, [this, id = course.id] {
        auto* scroll = findChild<QScrollArea*>(u"learnScreenList"_s);
        auto* card = m_content->findChild<QWidget*>(u"learn.course."_s + id);
        if (!scroll || !card)
            return;
        QScrollBar* bar = scroll->verticalScrollBar();
        // Leaves 8 % of the view above the card: for a card at y 900 in a view 500 high the target
        // is 860, held within the bar's range.
        const int target = std::clamp(card->y() - int(scroll->viewport()->height() * 0.08), bar->minimum(), bar->maximum());
        auto* animation = new QPropertyAnimation(bar, "value", bar);
        animation->setDuration(kScrollToCourseMs);
        animation->setEasingCurve(QEasingCurve::InOutCubic);
        animation->setStartValue(bar->value());
        animation->setEndValue(target);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

void LearnScreen::openSearchLesson(const CourseMetadata& course, const LessonMetadata& lesson)
{
    m_searchOpen = false;
    m_query->clear();
    rebuild();
    openLesson(course, lesson);
}

// Called at the end of each full rebuild until the route's lesson turns up, since the courses may
// come only with a later reload.
void LearnScreen::openInitialLessonIfNeeded()
{
    if (m_initialLessonOpened || !m_initialLessonId)
        return;
    for (const auto& course : m_state->data().courses) {
        if (course.id != m_initialCourseId)
            continue;
        for (const auto& lesson : course.lessons) {
            if (lesson.id != *m_initialLessonId)
                continue;
            // Set before the timer fires, so a rebuild in between does not open the lesson twice.
            m_initialLessonOpened = true;
            // Deferred because the first rebuild() runs in the constructor, before the page can be
            // on the navigator's stack.
            QTimer::singleShot(0, this, [this, course, lesson] { openLesson(course, lesson, m_initialStartSeconds); });
            return;
        }
        return;
    }
}

void LearnScreen::openLesson(const CourseMetadata& course, const LessonMetadata& lesson, std::optional<int> startSeconds)
{
    // Course and lesson are taken by value: the caller's references may be gone when the coroutine
    // resumes.
    spawn([](QPointer<LearnScreen> self, CourseMetadata course, LessonMetadata lesson,
             std::optional<int> startSeconds) -> QCoro::Task<> {
        // No navigator once the page has left the stack: a lesson asked for meanwhile (a late
        // tap, the route's own lesson) does not open over the page below.
        Navigator* navigator = self ? Navigator::of(self) : nullptr;
        if (!navigator)
            co_return;
        auto* page = new LessonDetailScreen(self->m_services, course, lesson, startSeconds);
        co_await navigator->push(std::make_unique<Route>(RouteSettings{LessonDetailScreen::kRouteName, {}},
                                                         RouteKind::page, page));
        // Progress may have changed on the lesson page, and this screen may have been closed
        // meanwhile.
        if (self)
            self->m_state->reload();
    }(this, course, lesson, startSeconds), "open lesson");
}

// Tries the argument as a lesson, then as a course, then as a plain course id. Anything else, or
// nothing, opens the list with no course chosen.
LearnScreen* learnScreenFromArgs(ServiceContainer& services, const QVariant& argument, QWidget* parent)
{
    if (const auto lesson = routeArgumentAs<LessonRouteArgs>(argument))
        return new LearnScreen(services, lesson->courseId, lesson->lessonId, lesson->startSeconds, parent);
    if (const auto course = routeArgumentAs<CourseRouteArgs>(argument))
        return new LearnScreen(services, course->courseId, {}, {}, parent);
    if (const auto text = routeArgumentAs<QString>(argument))
        return new LearnScreen(services, *text, {}, {}, parent);
    return new LearnScreen(services, {}, {}, {}, parent);
}

} // namespace zyv

#include "moc_learn_screen.cpp"
