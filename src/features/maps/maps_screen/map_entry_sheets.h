#pragma once

#include "core/maps/map_query_records.h"
#include "core/suggestions/user_suggestion.h"
#include "features/maps/maps_screen/map_sheet_routines.h"

#include <QCoroTask>
#include <QFrame>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class QVBoxLayout;

namespace zyv {

class AppButton;
class SuggestionRepository;

// A bottom sheet of the maps page that closes with the status of what it stored, or with none.
class MapSheet : public QFrame {
    Q_OBJECT
public:
    // Pushes the sheet as a route taking `heightShare` of the page, and awaits its answer.
    static QCoro::Task<std::optional<SuggestionStatus>> open(QWidget* context, MapSheet* sheet, double heightShare);
    void closeWith(std::optional<SuggestionStatus> status);
    bool isBusy() const { return m_busy; }
    // Disables the buttons; the last one turns its icon into a progress ring.
    void setBusy(bool busy);

protected:
    MapSheet(const QString& objectName, const QString& title, QWidget* parent);
    void paintEvent(QPaintEvent* event) override;
    // The column the sheet's fields go into, under the title.
    QVBoxLayout* body() const { return m_body; }
    QLabel* addLine(const QString& text, const QString& objectName, bool small = false);
    QLineEdit* addLineField(const QString& label, const QString& objectName, const QString& help = {});
    QPlainTextEdit* addTextField(const QString& label, const QString& objectName, int minLines, int maxLines,
                                 const QString& help = {});
    QComboBox* addChoice(const QString& label, const QString& objectName);
    // "Cancel" and the sheet's own buttons at the right, under the fields.
    void addButtons(std::initializer_list<AppButton*> buttons);

private:
    QVBoxLayout* m_body;
    AppButton* m_cancel = nullptr;
    QList<AppButton*> m_buttons;
    bool m_busy = false;
};

// "Add map entry": an administrator's new entity as a checked patch, kept as a draft or applied.
class MapNewEntrySheet final : public MapSheet {
    Q_OBJECT
public:
    MapNewEntrySheet(HistoricalMapPack pack, SuggestionRepository& repository, QWidget* parent = nullptr);

    map_sheet_routines::MapNewEntryFields fields() const;
    std::vector<map_sheet_routines::DuplicateEntryMatch> duplicates() const;
    QString previewText() const;
    QCoro::Task<> save(SuggestionStatus status);

private:
    void refresh();

    HistoricalMapPack m_pack;
    SuggestionRepository& m_repository;
    QComboBox* m_type;
    QLineEdit* m_name;
    QFrame* m_warning;
    QLabel* m_warningLines;
    QPlainTextEdit* m_description;
    QLineEdit* m_displayDate;
    QWidget* m_years;
    QLineEdit* m_start;
    QLineEdit* m_end;
    QComboBox* m_precision;
    QPlainTextEdit* m_points;
    QLabel* m_pointsLabel;
    QPlainTextEdit* m_strongs;
    QPlainTextEdit* m_references;
    QPlainTextEdit* m_related;
    QPlainTextEdit* m_note;
    QPlainTextEdit* m_preview;
    AppButton* m_draft;
    AppButton* m_save;
};

// "Edit map entry": one operation on one entity, applied at once; a deletion is confirmed first.
class MapStructuredEditSheet final : public MapSheet {
    Q_OBJECT
public:
    explicit MapStructuredEditSheet(HistoricalMapEntityRecord entity, QWidget* parent = nullptr);

    map_sheet_routines::MapEditSheetFields fields() const;
    QString previewText() const;
    QCoro::Task<> submit();

private:
    void refresh();

    HistoricalMapEntityRecord m_entity;
    QComboBox* m_action;
    QComboBox* m_field;
    QPlainTextEdit* m_current;
    QPlainTextEdit* m_new;
    QLineEdit* m_reference;
    QLineEdit* m_strongs;
    QComboBox* m_relation;
    QLineEdit* m_related;
    QComboBox* m_precision;
    QPlainTextEdit* m_coordinates;
    QLabel* m_deleteLine;
    QList<QWidget*> m_actionRows[6];
    QPlainTextEdit* m_note;
    QPlainTextEdit* m_evidence;
    QPlainTextEdit* m_preview;
    AppButton* m_save;
};

// "Suggest missing item": a learner's plain-words proposal of something the map lacks.
class MapSimpleNewEntrySuggestionSheet final : public MapSheet {
    Q_OBJECT
public:
    explicit MapSimpleNewEntrySuggestionSheet(SuggestionRepository& repository, QWidget* parent = nullptr);
    map_sheet_routines::MapMissingItemFields fields() const;
    QCoro::Task<> submit();

private:
    SuggestionRepository& m_repository;
    QLineEdit* m_name;
    QLineEdit* m_when;
    QLineEdit* m_where;
    QLineEdit* m_people;
    QLineEdit* m_events;
    QPlainTextEdit* m_references;
    QPlainTextEdit* m_description;
};

// "Suggest an improvement": a learner's report of what is wrong with one entity.
class MapSimpleEntitySuggestionSheet final : public MapSheet {
    Q_OBJECT
public:
    MapSimpleEntitySuggestionSheet(HistoricalMapEntityRecord entity, SuggestionRepository& repository,
                                   QWidget* parent = nullptr);
    QCoro::Task<> submit();

private:
    HistoricalMapEntityRecord m_entity;
    SuggestionRepository& m_repository;
    QComboBox* m_issue;
    QPlainTextEdit* m_note;
    QPlainTextEdit* m_references;
};

inline const QString kMapSheetRoute = QStringLiteral("map-suggestion-sheet");

} // namespace zyv
