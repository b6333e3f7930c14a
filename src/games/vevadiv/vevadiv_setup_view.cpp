/*
 * Builds the setup page on which a learner picks one passage or a pool of passages, picks a
 * language and starts. The view reports choices as signals and does not apply them: the receiver
 * changes the selection state and hands the new values back through refresh(), which redraws the
 * controls. The constructor creates the widgets once, while the pool's rows are made anew on each
 * refresh. Whether the pool list is folded open is the view's own state and survives a refresh.
 * The pool name dialog stands apart, as a coroutine that shows a route and resumes with the typed
 * name or nothing.
 */
#include "games/vevadiv/vevadiv_setup_view.h"

#include "games/vevadiv/vevadiv_passage_picker.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/chip_button.h"
#include "shared/widgets/dialog_frame.h"
#include "shared/widgets/page_actions_button.h"
#include "shared/widgets/pressable_row.h"
#include "shared/widgets/themed_icon.h"
#include "ui/app_theme.h"
#include "ui/navigator.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zyv {

namespace {

// Caps the open list in pixels; a longer pool scrolls inside the list instead of stretching the
// page.
constexpr int kPoolListMaxHeight = 260;

// Null both for an absent id and for an id no book has, so callers need one check. The pointer
// refers into the caller's vector and is good only while that vector stays unchanged.
const Book* vevadivBookOf(const std::vector<Book>& books, std::optional<int> id)
{
    if (!id)
        return nullptr;
    for (const Book& book : books)
        if (book.bookId == *id)
            return &book;
    return nullptr;
}

QLabel* vevadivPlainLabel(const QString& text, int pixels, QWidget* parent, bool bold = false)
{
    auto* label = new QLabel(text, parent);
    // Names come from data, so text such as "<b>" has to appear as typed instead of being read as
    // rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPixelSize(pixels);
    if (bold)
        f.setWeight(QFont::DemiBold);
    label->setFont(f);
    return label;
}

// A two-part switch: two chips of which one is on.
std::pair<ChipButton*, ChipButton*> vevadivSegments(const QString& first, const QString& second, QWidget* parent,
                                                    QVBoxLayout* column)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* group = new QButtonGroup(parent);
    // Exclusive means that a click on the chip already on leaves it on. It still emits clicked, so
    // a mode signal can repeat the current mode and its receiver must accept that.
    group->setExclusive(true);
    auto* a = new ChipButton(first, true, parent);
    auto* b = new ChipButton(second, true, parent);
    for (ChipButton* chip : {a, b}) {
        chip->setShowsCheckMark(false);
        group->addButton(chip);
        row->addWidget(chip);
    }
    row->addStretch(1);
    column->addLayout(row);
    return {a, b};
}

QToolButton* vevadivIconButton(const QString& icon, const QString& tooltip, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    setThemedIcon(button, icon, 22);
    button->setToolTip(tooltip);
    // The button shows only an icon, so the tooltip text also serves as the name a screen reader
    // speaks.
    button->setAccessibleName(tooltip);
    return button;
}

} // namespace

// Pool mode needs at least one passage and ignores the single passage fields. Single mode needs a
// book, a chapter and a non-empty verse list; a missing selection.verse does not block the start,
// because it stands for the whole chapter.
bool VevadivSetupValues::canStart() const
{
    if (selection.sourceMode == VevadivSourceMode::pool)
        return !selection.poolTargets.empty();
    return selection.bookId && selection.chapter && !verses.empty();
}

// With a book abbreviated "Gen" under id 1, chapter 3 and verse 5 give "Gen 3:5", and no verse
// gives "Gen 3". If no book has that id, the number takes its place, "1 3:5", so a stored passage
// still has a label before the books are there.
QString vevadivTargetLabel(const std::vector<Book>& books, const VevadivPassageTarget& target)
{
    const Book* book = vevadivBookOf(books, target.bookId);
    QString label = (book ? book->abbrev : QString::number(target.bookId)) + QLatin1Char(' ')
                    + QString::number(target.chapter);
    if (target.verse)
        label += QLatin1Char(':') + QString::number(*target.verse);
    return label;
}

VevadivPoolNameDialog::VevadivPoolNameDialog(QWidget* parent) : QFrame(parent)
{
    auto* layout = dialogFrame(this, QStringLiteral("vevadivPoolNameDialog"), QStringLiteral("Create Pool"));
    auto* form = new QFormLayout;
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    m_field = new QLineEdit(QStringLiteral("New Pool"), this);
    m_field->setObjectName(QStringLiteral("vevadivPoolNameField"));
    // Preselected so that the first key typed replaces the suggested name.
    m_field->selectAll();
    form->addRow(QStringLiteral("Pool name"), m_field);
    layout->addLayout(form);
    auto* cancel = dialogActionButton(QStringLiteral("Cancel"), this, false, QStringLiteral("vevadivPoolNameCancel"));
    auto* create = dialogActionButton(QStringLiteral("Create"), this, true, QStringLiteral("vevadivPoolNameCreate"));
    layout->addLayout(dialogActionRow({cancel, create}));
    connect(cancel, &QPushButton::clicked, this, [this] { emit finished(std::nullopt); });
    // The text goes out as typed, blank included; createPool() is the one that turns a blank name
    // down. Enter in the field takes the same path.
    connect(create, &QPushButton::clicked, this, [this] { emit finished(m_field->text()); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { emit finished(m_field->text()); });
}

// Gives nullopt on cancel, on a route closed without an answer, and when there is no navigator to
// show the dialog. The context widget is used only before the wait, so it need not outlive it.
QCoro::Task<std::optional<QString>> showVevadivPoolNameDialog(QWidget* context)
{
    QPointer<Navigator> navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator)
        co_return std::nullopt;
    auto* dialog = new VevadivPoolNameDialog;
    auto route = std::make_unique<Route>(RouteSettings{QStringLiteral("vevadivPoolName"), {}}, RouteKind::dialog, dialog);
    // push() takes the route over, so this raw pointer is kept for the handler to name exactly
    // this route when popping, even if another one lies on top.
    const Route* shown = route.get();
    QObject::connect(dialog, &VevadivPoolNameDialog::finished, navigator,
                     [navigator, shown](std::optional<QString> name) {
                         // Cancel pops an invalid QVariant, while any typed name, even an empty
                         // one, pops a valid one. That keeps "" apart from cancel in the isValid()
                         // test after the wait.
                         if (navigator)
                             navigator->popRoute(shown, name ? QVariant(*name) : QVariant());
                     });
    QPointer<QLineEdit> field = dialog->field();
    // Queued so that focus is requested from the event loop, after push() below has been called.
    // The call is dropped if the dialog is gone by then, and the guarded pointer covers the field.
    QMetaObject::invokeMethod(
        dialog, [field] { if (field) field->setFocus(); }, Qt::QueuedConnection);
    const QVariant answer = co_await navigator->push(std::move(route));
    if (!answer.isValid())
        co_return std::nullopt;
    co_return answer.toString();
}

// A row is a snapshot: label and count are fixed here, and a changed count shows up only when
// refresh() builds a new row.
VevadivPoolTargetRow::VevadivPoolTargetRow(const QString& label, bool wholeChapter, int plays, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("vevadivPoolRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 4, 4);
    row->setSpacing(12);
    auto* icon = new QLabel(this);
    setThemedIcon(icon, wholeChapter ? QStringLiteral("auto_stories") : QStringLiteral("format_quote"), 22);
    row->addWidget(icon);
    auto* text = new QVBoxLayout;
    text->setSpacing(0);
    auto* title = vevadivPlainLabel(label, 15, this, true);
    title->setObjectName(QStringLiteral("vevadivPoolRowLabel"));
    text->addWidget(title);
    // Gives "Verse - 1 play" or "Chapter - 0 plays"; only exactly 1 takes the singular.
    m_subtitle = vevadivPlainLabel((wholeChapter ? QStringLiteral("Chapter") : QStringLiteral("Verse"))
                                       + QStringLiteral(" - ") + QString::number(plays)
                                       + (plays == 1 ? QStringLiteral(" play") : QStringLiteral(" plays")),
                                   12, this);
    m_subtitle->setObjectName(QStringLiteral("vevadivPoolRowSubtitle"));
    text->addWidget(m_subtitle);
    row->addLayout(text, 1);
    m_remove = vevadivIconButton(QStringLiteral("close"), QStringLiteral("Remove"), QStringLiteral("vevadivPoolRowRemove"),
                                 this);
    // The row does not remove itself. It passes the request on and disappears when the changed
    // pool is drawn again.
    connect(m_remove, &QAbstractButton::clicked, this, &VevadivPoolTargetRow::removeRequested);
    row->addWidget(m_remove);
}

// Sets up structure and connections only. No chip is checked and neither mode's panel is hidden
// here, so refresh() has to run before the page shows a meaningful state.
VevadivSetupView::VevadivSetupView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("vevadivSetup"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(vevadivPlainLabel(QStringLiteral("Select Content"), 22, content, true));

    std::tie(m_single, m_pool) =
        vevadivSegments(QStringLiteral("Single Passage"), QStringLiteral("Passage Pool"), content, column);
    m_single->setObjectName(QStringLiteral("vevadivSingleMode"));
    m_pool->setObjectName(QStringLiteral("vevadivPoolMode"));
    std::tie(m_original, m_english) =
        vevadivSegments(QStringLiteral("Original language"), QStringLiteral("English"), content, column);
    m_original->setObjectName(QStringLiteral("vevadivOriginal"));
    m_english->setObjectName(QStringLiteral("vevadivEnglish"));
    // Connected to clicked and not toggled: setChecked() in refresh() emits toggled but not
    // clicked, so a redraw is never mistaken for a choice by the learner.
    connect(m_single, &QAbstractButton::clicked, this, [this] { emit sourceModeChosen(VevadivSourceMode::single); });
    connect(m_pool, &QAbstractButton::clicked, this, [this] { emit sourceModeChosen(VevadivSourceMode::pool); });
    connect(m_original, &QAbstractButton::clicked, this,
            [this] { emit languageModeChosen(VevadivLanguageMode::original); });
    connect(m_english, &QAbstractButton::clicked, this,
            [this] { emit languageModeChosen(VevadivLanguageMode::english); });

    m_singlePanel = new QWidget(content);
    auto* single = new QVBoxLayout(m_singlePanel);
    single->setContentsMargins(0, 0, 0, 0);
    single->setSpacing(4);
    m_passage = new AppButton(QStringLiteral("Choose a passage"), QStringLiteral("auto_stories"), AppButton::Style::outlined,
                              m_singlePanel);
    m_passage->setObjectName(QStringLiteral("vevadivPassageButton"));
    connect(m_passage, &QPushButton::clicked, this, &VevadivSetupView::choosePassage);
    single->addWidget(m_passage, 0, Qt::AlignLeft);
    m_wholeNote = vevadivPlainLabel(QStringLiteral("Whole chapter"), 12, m_singlePanel);
    m_wholeNote->setObjectName(QStringLiteral("vevadivWholeChapterNote"));
    single->addWidget(m_wholeNote);
    column->addWidget(m_singlePanel);

    m_poolPanel = new QWidget(content);
    auto* pool = new QVBoxLayout(m_poolPanel);
    pool->setContentsMargins(0, 0, 0, 0);
    pool->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* poolLabel = vevadivPlainLabel(QStringLiteral("Pool"), 14, m_poolPanel);
    poolLabel->setWordWrap(false);
    header->addWidget(poolLabel);
    m_poolBox = new QComboBox(m_poolPanel);
    m_poolBox->setObjectName(QStringLiteral("vevadivPoolBox"));
    m_poolBox->setAccessibleName(QStringLiteral("Pool"));
    m_poolBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The pool id travels as item data, so two pools of the same name stay distinct. The handler
    // ignores anything that arrives while refresh() refills the box.
    connect(m_poolBox, &QComboBox::activated, this, [this](int index) {
        if (!m_refreshing && index >= 0)
            emit poolChosen(m_poolBox->itemData(index).toString());
    });
    header->addWidget(m_poolBox, 1);
    m_newPool = vevadivIconButton(QStringLiteral("playlist_add"), QStringLiteral("New pool"),
                                  QStringLiteral("vevadivNewPool"), m_poolPanel);
    connect(m_newPool, &QAbstractButton::clicked, this, &VevadivSetupView::createPoolRequested);
    header->addWidget(m_newPool);
    // Starts without targets; refresh() supplies the selected pool's name and link.
    m_actions = new PageActionsButton({}, QStringLiteral("Pool actions"), true, {}, m_poolPanel);
    m_actions->setObjectName(QStringLiteral("vevadivPoolActions"));
    header->addWidget(m_actions);
    pool->addLayout(header);

    auto* sizeRow = new QHBoxLayout;
    m_poolSize = vevadivPlainLabel(QString(), 13, m_poolPanel);
    m_poolSize->setObjectName(QStringLiteral("vevadivPoolSize"));
    sizeRow->addWidget(m_poolSize, 1);
    m_addPassage =
        new AppButton(QStringLiteral("Add Passage"), QStringLiteral("add"), AppButton::Style::outlined, m_poolPanel);
    m_addPassage->setObjectName(QStringLiteral("vevadivAddPassage"));
    connect(m_addPassage, &QPushButton::clicked, this, &VevadivSetupView::addPassageRequested);
    sizeRow->addWidget(m_addPassage);
    pool->addLayout(sizeRow);

    m_emptyPool = vevadivPlainLabel(QStringLiteral("Add verses or chapters to create a memorization pool."), 14,
                                    m_poolPanel);
    m_emptyPool->setObjectName(QStringLiteral("vevadivEmptyPool"));
    pool->addWidget(m_emptyPool);

    m_listPanel = new QWidget(m_poolPanel);
    auto* list = new QVBoxLayout(m_listPanel);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    m_listHeader = new PressableRow(m_listPanel);
    m_listHeader->setObjectName(QStringLiteral("vevadivPoolListHeader"));
    auto* headerRow = new QHBoxLayout(m_listHeader);
    headerRow->setContentsMargins(8, 6, 8, 6);
    auto* headerText = new QVBoxLayout;
    headerText->setSpacing(0);
    QLabel* listTitle = PressableRow::rowLabel(QStringLiteral("Pool List"), QStringLiteral("vevadivPoolListTitle"));
    QFont titleFont = listTitle->font();
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::DemiBold);
    listTitle->setFont(titleFont);
    headerText->addWidget(listTitle);
    QLabel* listSubtitle =
        PressableRow::rowLabel(QStringLiteral("Tap to view pool members"), QStringLiteral("vevadivPoolListSubtitle"));
    QFont subtitleFont = listSubtitle->font();
    subtitleFont.setPixelSize(12);
    listSubtitle->setFont(subtitleFont);
    headerText->addWidget(listSubtitle);
    headerRow->addLayout(headerText, 1);
    m_listChevron = PressableRow::rowLabel(QString(), QStringLiteral("vevadivPoolListChevron"));
    headerRow->addWidget(m_listChevron);
    list->addWidget(m_listHeader);
    m_list = new QScrollArea(m_listPanel);
    m_list->setObjectName(QStringLiteral("vevadivPoolList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setWidgetResizable(true);
    m_list->setMaximumHeight(kPoolListMaxHeight);
    auto* rows = new QWidget;
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    m_list->setWidget(rows);
    list->addWidget(m_list);
    // Only the inner scroll area is shown or hidden. refresh() works on the surrounding panel and
    // leaves m_listOpen alone, so removing a passage does not fold the list up.
    connect(m_listHeader, &QAbstractButton::clicked, this, [this] {
        m_listOpen = !m_listOpen;
        m_list->setVisible(m_listOpen);
        setThemedIcon(m_listChevron, m_listOpen ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), 22);
    });
    // The closed look is set by hand, since the handler above runs only on a click.
    m_list->setVisible(false);
    setThemedIcon(m_listChevron, QStringLiteral("expand_more"), 22);
    pool->addWidget(m_listPanel);
    column->addWidget(m_poolPanel);
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    // The start bar sits below the scroll area, not in it, so the button stays in view however
    // long the content is.
    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("vevadivStartBar"));
    auto* bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(16, 8, 16, 16);
    m_start = new AppButton(QStringLiteral("Start Memorizing"), QStringLiteral("play_arrow"), AppButton::Style::filled,
                            bottom);
    m_start->setObjectName(QStringLiteral("vevadivStart"));
    connect(m_start, &QPushButton::clicked, this, &VevadivSetupView::startRequested);
    bottomRow->addWidget(m_start, 1);
    outer->addWidget(bottom);
}

// In layout order, which is pool order. The trailing stretch has no widget, so the cast yields
// null and skips it. Don't keep the pointers across refresh(), which clears this layout.
std::vector<VevadivPoolTargetRow*> VevadivSetupView::poolRows() const
{
    std::vector<VevadivPoolTargetRow*> out;
    for (int i = 0; i < m_rows->count(); ++i)
        if (auto* row = qobject_cast<VevadivPoolTargetRow*>(m_rows->itemAt(i)->widget()))
            out.push_back(row);
    return out;
}

// Redraws everything from the values, so call it after every change to them. The pools must not be
// empty, because selectedPool() falls back to the first. Rows come from poolTargets but counts and
// link from the selected pool, so the caller has to keep the two in step.
void VevadivSetupView::refresh(const VevadivSetupValues& values)
{
    m_refreshing = true;
    const VevadivSelectionState& s = values.selection;
    const bool pool = s.sourceMode == VevadivSourceMode::pool;
    // In an exclusive group, unchecking the chip that is on has no effect; checking its partner is
    // what switches it off. From single to pool, this line does nothing and the next one changes
    // both chips.
    m_single->setChecked(!pool);
    m_pool->setChecked(pool);
    m_original->setChecked(s.languageMode == VevadivLanguageMode::original);
    m_english->setChecked(s.languageMode == VevadivLanguageMode::english);
    m_singlePanel->setVisible(!pool);
    m_poolPanel->setVisible(pool);

    const Book* book = vevadivBookOf(values.books, s.bookId);
    // Book "Gen", chapter 3 gives "Gen 3 - whole chapter", with verse 5 "Gen 3:5". Unlike a pool
    // row, an unknown book leaves the prompt standing instead of showing its number.
    QString passage = QStringLiteral("Choose a passage");
    if (book && s.chapter) {
        passage = book->abbrev + QLatin1Char(' ') + QString::number(*s.chapter);
        passage += s.verse ? QLatin1Char(':') + QString::number(*s.verse) : QStringLiteral(" - whole chapter");
    }
    m_passage->setText(passage);
    m_passage->setEnabled(!values.books.empty());
    m_wholeNote->setVisible(book && s.chapter && !s.verse);

    m_poolBox->clear();
    for (const VevadivSavedPool& p : s.pools) {
        m_poolBox->addItem(p.name, p.id);
        // Compared with selectedPool().id and not selectedPoolId, so an id that matches no pool
        // still marks the fallback pool, the one whose name and counts are used below.
        if (p.id == s.selectedPool().id)
            m_poolBox->setCurrentIndex(m_poolBox->count() - 1);
    }
    const VevadivSavedPool& selected = s.selectedPool();
    PageActionTarget target;
    target.label = selected.name;
    target.appLink = selected.shareLink();
    target.suggestionType = SuggestionType::addLink;
    m_actions->setTargets({target});
    const int size = int(s.poolTargets.size());
    m_poolSize->setText(QString::number(size) + (size == 1 ? QStringLiteral(" passage") : QStringLiteral(" passages")));
    m_addPassage->setEnabled(!values.books.empty());
    m_emptyPool->setVisible(s.poolTargets.empty());
    m_listPanel->setVisible(!s.poolTargets.empty());

    // Takes out the old rows and the old stretch together; otherwise each refresh would append a
    // second set below the first.
    vevadivClearLayout(m_rows);
    for (const VevadivPassageTarget& t : s.poolTargets) {
        auto* row = new VevadivPoolTargetRow(vevadivTargetLabel(values.books, t), !t.verse, selected.playCountFor(t),
                                             m_list->widget());
        // The passage is captured by copy because the values belong to the caller and may be gone
        // when the button is clicked. The signal names the passage, not a row index, so it stays
        // right if the order changes.
        connect(row, &VevadivPoolTargetRow::removeRequested, this, [this, t] { emit removePassageRequested(t); });
        m_rows->addWidget(row);
    }
    // Takes up spare height so that a few rows stay together at the top.
    m_rows->addStretch(1);
    m_start->setEnabled(values.canStart());
    m_refreshing = false;
}

} // namespace zyv

#include "moc_vevadiv_setup_view.cpp"
