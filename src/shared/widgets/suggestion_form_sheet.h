#pragma once

#include "core/suggestions/user_suggestion.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QFrame>
#include <QPointer>

#include <array>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class QPushButton;

namespace zyv {

class Navigator;

// What the learner typed into the suggestion form, before trimming.
struct SuggestionFormFields {
    QString proposedAppLink;
    QString evidence;
    QString proposedValue;
    QString source;
    QString provenance;
    QString confidence;
    QString viewpoint;
    QString precision;
    bool isDefaultClaim = false;
};

// The form's payload: the target's label, the relation and the type's graph kind, then each
// trimmed field that is not empty, in the stored key order.
json suggestionFormPayload(const QString& targetLabel, const QString& relation, SuggestionType type,
                           const SuggestionFormFields& fields);
// "person_fact" for a person-fact suggestion, ... "general" for the plain kinds.
QString graphSuggestionKind(SuggestionType type);
// "located_at" shows as "Located At".
QString labelForWireId(const QString& id);
// "local-" and the time in whole microseconds since the epoch.
QString localSuggestionId(UtcTime time);
// The kinds the form offers, in order. Structured map edits need a patch that only the map editor
// builds, so the form leaves them out.
const std::vector<SuggestionType>& suggestionFormTypes();
const std::vector<QString>& suggestionFormRelations();

// The form in which a learner proposes a correction or addition about something with a link. It
// builds the suggestion, hands it to `onSubmit` and closes with the stored suggestion's status.
class SuggestionFormSheet : public QFrame {
    Q_OBJECT
public:
    using Submit = std::function<QCoro::Task<UserSuggestion>(UserSuggestion)>;
    static inline const QString kRouteName = QStringLiteral("suggestion-form");

    SuggestionFormSheet(QString targetAppLink, QString targetLabel, SuggestionType suggestionType, Submit onSubmit,
                        QWidget* parent = nullptr);

    // Pushes the form as a sheet route; ends with the stored status, or none when the learner
    // closed the form.
    static QCoro::Task<std::optional<SuggestionStatus>> open(QPointer<Navigator> navigator, QString targetAppLink,
                                                             QString targetLabel, SuggestionType suggestionType,
                                                             Submit onSubmit);

    SuggestionType type() const { return m_type; }
    QString relation() const;
    bool isSaving() const { return m_saving; }
    SuggestionFormFields fields() const;
    // The suggestion that saving with `status` would hand on now.
    UserSuggestion buildSuggestion(SuggestionStatus status, UtcTime now) const;
    void setStructuredSectionOpen(bool open);

    QSize sizeHint() const override;

private:
    void save(SuggestionStatus status);
    void setSaving(bool saving);
    void closeWith(QVariant result);

    QString m_targetAppLink;
    QString m_targetLabel;
    SuggestionType m_type;
    Submit m_onSubmit;
    bool m_saving = false;

    QWidget* m_content = nullptr;
    QToolButton* m_closeButton = nullptr;
    QComboBox* m_typeBox = nullptr;
    QComboBox* m_relationBox = nullptr;
    QLineEdit* m_proposedLink = nullptr;
    QPlainTextEdit* m_evidence = nullptr;
    QToolButton* m_sectionToggle = nullptr;
    QWidget* m_section = nullptr;
    QPlainTextEdit* m_proposedValue = nullptr;
    std::array<QLineEdit*, 5> m_detailFields{};   // source, provenance, confidence, viewpoint, precision
    QCheckBox* m_defaultClaim = nullptr;
    QPushButton* m_draftButton = nullptr;
    QPushButton* m_submitButton = nullptr;
};

} // namespace zyv
