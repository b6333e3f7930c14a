#pragma once

#include "core/user_data/vocab_deck_records.h"
#include "features/vocab_decks/vocab_deck_metatypes.h"

#include <QCoroTask>
#include <QFrame>
#include <QMetaType>
#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace zyv {

class SharedVocabDeckService;
struct SharedVocabDeck;

// What the deck dialog returns: the name exactly as typed, the description trimmed (none when
// blank) and the settings chosen. No language means a mixed deck.
struct DeckMetadataDraft {
    QString name;
    std::optional<QString> description;
    std::optional<BiblicalLanguage> language;
    VocabPromptMode defaultPromptMode = VocabPromptMode::lexical;
    VocabDeckStudyOrderMode studyOrderMode = VocabDeckStudyOrderMode::randomMastery;
    VocabDeckVisibility visibility = VocabDeckVisibility::privateDeck;
};

// What the import dialog returns: the CSV as typed, the mode, and the deck name trimmed (none when
// blank or when importing into a deck).
struct CsvImportDraft {
    QString csvText;
    VocabDeckCsvImportMode mode = VocabDeckCsvImportMode::createDeck;
    std::optional<QString> deckName;
};

// Create or edit a deck's name, description, language, prompt, study order and sharing. Changes
// nothing itself: "Save" closes it with a draft.
class DeckMetadataDialog : public QFrame {
    Q_OBJECT
public:
    static inline const QString kRouteName = QStringLiteral("deckMetadata");
    explicit DeckMetadataDialog(std::optional<VocabDeck> deck, QWidget* parent = nullptr);

    DeckMetadataDraft draft() const;
    QLineEdit* nameField() const { return m_name; }
    QPlainTextEdit* descriptionField() const { return m_description; }
    QComboBox* languageBox() const { return m_language; }
    QComboBox* promptBox() const { return m_prompt; }
    QComboBox* studyOrderBox() const { return m_order; }
    QComboBox* sharingBox() const { return m_sharing; }

signals:
    void saved(const zyv::DeckMetadataDraft& draft);
    void cancelled();

private:
    QLineEdit* m_name = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QComboBox* m_language = nullptr;
    QComboBox* m_prompt = nullptr;
    QComboBox* m_order = nullptr;
    QComboBox* m_sharing = nullptr;
};

// Paste a CSV to import into a new deck, or into the target deck (no name field then, and the
// modes append or replace).
class CsvImportDialog : public QFrame {
    Q_OBJECT
public:
    static inline const QString kRouteName = QStringLiteral("csvImport");
    explicit CsvImportDialog(std::optional<VocabDeck> target, QWidget* parent = nullptr);

    CsvImportDraft draft() const;
    QLineEdit* deckNameField() const { return m_name; }   // null with a target deck
    QComboBox* modeBox() const { return m_mode; }
    QPlainTextEdit* csvField() const { return m_csv; }

signals:
    void imported(const zyv::CsvImportDraft& draft);
    void cancelled();

private:
    QLineEdit* m_name = nullptr;
    QComboBox* m_mode = nullptr;
    QPlainTextEdit* m_csv = nullptr;
};

// A deck's CSV, selectable, with "Copy" (the whole text, plain) and "Close".
class CsvExportDialog : public QFrame {
    Q_OBJECT
public:
    static inline const QString kRouteName = QStringLiteral("csvExport");
    CsvExportDialog(const QString& deckName, const QString& csv, QWidget* parent = nullptr);
    QPlainTextEdit* csvField() const { return m_csv; }

signals:
    void closed();

private:
    QPlainTextEdit* m_csv = nullptr;
};

// The published decks, searchable, each copied into the learner's decks by its button; one copy
// at a time. Closes with the copied deck.
class SharedDeckBrowseDialog : public QFrame {
    Q_OBJECT
public:
    static inline const QString kRouteName = QStringLiteral("sharedDeckBrowser");
    explicit SharedDeckBrowseDialog(SharedVocabDeckService* service, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return m_search; }
    bool isLoading() const { return m_loading; }
    bool isCopying() const { return m_copying; }
    // The state shown under the field: a message, or empty while rows are listed.
    QString statusText() const;
    std::vector<QToolButton*> copyButtons() const { return m_copyButtons; }

    // Replaces the list with the decks matching the field's text (all when blank).
    void search();
    QCoro::Task<> copyDeck(QString sharedDeckId);

signals:
    void copied(const zyv::VocabDeck& deck);
    void closed();

private:
    QCoro::Task<> load(std::optional<QString> query);
    void showStatus(const QString& text);
    void showDecks(const std::vector<SharedVocabDeck>& decks);
    void setCopying(bool copying);

    SharedVocabDeckService* m_service;
    QLineEdit* m_search = nullptr;
    QVBoxLayout* m_results = nullptr;
    QWidget* m_shown = nullptr;
    QLabel* m_status = nullptr;
    std::vector<QToolButton*> m_copyButtons;
    int m_request = 0;
    bool m_loading = false;
    bool m_copying = false;
};

// The dialogs as routes over the navigator of the context; each task ends when its dialog closes,
// with what it closed with.
QCoro::Task<std::optional<DeckMetadataDraft>> showDeckMetadataDialog(QPointer<QWidget> context,
                                                                    std::optional<VocabDeck> deck);
QCoro::Task<std::optional<CsvImportDraft>> showCsvImportDialog(QPointer<QWidget> context,
                                                              std::optional<VocabDeck> target);
QCoro::Task<> showCsvExportDialog(QPointer<QWidget> context, QString deckName, QString csv);
QCoro::Task<std::optional<VocabDeck>> showSharedDeckBrowser(QPointer<QWidget> context, SharedVocabDeckService* service);

} // namespace zyv

Q_DECLARE_METATYPE(zyv::DeckMetadataDraft)
Q_DECLARE_METATYPE(zyv::CsvImportDraft)
