#pragma once

#include "games/vevadiv/vevadiv_saved_selection.h"
#include "models/book.h"

#include <QCoroTask>
#include <QAbstractButton>
#include <QFrame>
#include <QWidget>

#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace zyv {

class AppButton;
class ChipButton;
class PageActionsButton;
class PressableRow;

// What the setup shows: the corpus's books, the current chapter's verses and the selection.
struct VevadivSetupValues {
    std::vector<Book> books;
    std::vector<int> verses;
    VevadivSelectionState selection;

    bool canStart() const;
};

// "Gen 3" or "Gen 3:4"; a book not among `books` shows its id.
QString vevadivTargetLabel(const std::vector<Book>& books, const VevadivPassageTarget& target);

// The dialog that names a new pool; none when cancelled.
QCoro::Task<std::optional<QString>> showVevadivPoolNameDialog(QWidget* context);

class VevadivPoolNameDialog final : public QFrame {
    Q_OBJECT
public:
    explicit VevadivPoolNameDialog(QWidget* parent = nullptr);
    QLineEdit* field() const { return m_field; }

signals:
    void finished(std::optional<QString> name);

private:
    QLineEdit* m_field = nullptr;
};

// One passage of the pool list: its kind, label, play count and a remove button.
class VevadivPoolTargetRow final : public QWidget {
    Q_OBJECT
public:
    VevadivPoolTargetRow(const QString& label, bool wholeChapter, int plays, QWidget* parent = nullptr);
    QLabel* subtitle() const { return m_subtitle; }
    QAbstractButton* removeButton() const { return m_remove; }

signals:
    void removeRequested();

private:
    QLabel* m_subtitle = nullptr;
    QAbstractButton* m_remove = nullptr;
};

// Chooses a single passage or a pool and the language, edits the pools and starts the game. It
// holds no values of its own: `refresh` redraws it from the screen's values, and every control
// only asks the screen through a signal.
class VevadivSetupView final : public QWidget {
    Q_OBJECT
public:
    explicit VevadivSetupView(QWidget* parent = nullptr);

    void refresh(const VevadivSetupValues& values);

    ChipButton* singleChip() const { return m_single; }
    ChipButton* poolChip() const { return m_pool; }
    ChipButton* originalChip() const { return m_original; }
    ChipButton* englishChip() const { return m_english; }
    AppButton* passageButton() const { return m_passage; }
    QLabel* wholeChapterNote() const { return m_wholeNote; }
    QComboBox* poolBox() const { return m_poolBox; }
    QAbstractButton* newPoolButton() const { return m_newPool; }
    PageActionsButton* poolActions() const { return m_actions; }
    QLabel* poolSize() const { return m_poolSize; }
    AppButton* addPassageButton() const { return m_addPassage; }
    QLabel* emptyPoolText() const { return m_emptyPool; }
    PressableRow* poolListHeader() const { return m_listHeader; }
    QScrollArea* poolList() const { return m_list; }
    std::vector<VevadivPoolTargetRow*> poolRows() const;
    AppButton* startButton() const { return m_start; }

signals:
    void sourceModeChosen(VevadivSourceMode mode);
    void languageModeChosen(VevadivLanguageMode mode);
    void choosePassage();
    void poolChosen(const QString& id);
    void createPoolRequested();
    void addPassageRequested();
    void removePassageRequested(const VevadivPassageTarget& target);
    void startRequested();

private:
    ChipButton* m_single = nullptr;
    ChipButton* m_pool = nullptr;
    ChipButton* m_original = nullptr;
    ChipButton* m_english = nullptr;
    AppButton* m_passage = nullptr;
    QLabel* m_wholeNote = nullptr;
    QWidget* m_singlePanel = nullptr;
    QWidget* m_poolPanel = nullptr;
    QComboBox* m_poolBox = nullptr;
    QAbstractButton* m_newPool = nullptr;
    PageActionsButton* m_actions = nullptr;
    QLabel* m_poolSize = nullptr;
    AppButton* m_addPassage = nullptr;
    QLabel* m_emptyPool = nullptr;
    QWidget* m_listPanel = nullptr;
    PressableRow* m_listHeader = nullptr;
    QLabel* m_listChevron = nullptr;
    QScrollArea* m_list = nullptr;
    QVBoxLayout* m_rows = nullptr;
    AppButton* m_start = nullptr;
    bool m_listOpen = false;
    bool m_refreshing = false;
};

} // namespace zyv
