#pragma once

#include "core/access/user_access_profile.h"
#include "screens/account_dialogs.h"

#include <QCoroTask>
#include <QFrame>
#include <QPointer>

#include <optional>

class QBoxLayout;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace zyv {

class UserProfileController;

enum class PasswordChangeMethod { emailCode, currentPassword };

AccountFormSpec passwordChangeManualDialogSpec(bool hasEmail);
AccountFormSpec passwordChangeCodeDialogSpec(const QString& deliveryHint, const std::optional<QString>& initialCode);

// What a profile save sends: texts trimmed, the avatar and links as JSON texts (empty for none),
// the visibility as held.
struct ProfileEditResult {
    QString displayName;
    QString email;
    QString phone;
    QString avatarConfigJson;
    QString socialLinksJson;
    QString profileVisibility;
};

// The profile editor. It follows the controller: a profile reloaded while it is open reaches
// every field the user has not touched, and an empty value never clears a filled field.
class ProfileEditDialog : public QFrame {
    Q_OBJECT
public:
    static constexpr int kSideBySideWidth = 560;
    ProfileEditDialog(const UserAccessProfile& profile, UserProfileController* controller, QWidget* parent = nullptr);

    ProfileEditResult result() const;
    std::optional<int> selectedAvatar() const { return m_avatar; }
    bool pickerBeside() const;
    QLineEdit* displayNameField() const { return m_displayName; }
    QLineEdit* emailField() const { return m_email; }
    QLineEdit* phoneField() const { return m_phone; }
    QComboBox* visibilityBox() const { return m_visibility; }
    QLineEdit* linkField(int index) const { return m_links.at(size_t(index)); }
    // Takes the profile's values into the fields the user has not touched.
    void syncFromProfile(const UserAccessProfile& profile);
    void setAvatar(std::optional<int> preset);
    void submit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void syncTextField(QLineEdit* field, bool edited, const QString& value);
    void refreshAvatar();
    void arrange();
    QCoro::Task<> chooseAvatar();
    void close(const QVariant& answer);

    QPointer<UserProfileController> m_controller;
    QLineEdit* m_displayName = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_phone = nullptr;
    QComboBox* m_visibility = nullptr;
    std::vector<QLineEdit*> m_links;
    QBoxLayout* m_identityRow = nullptr;
    QWidget* m_preview = nullptr;
    QWidget* m_previewHolder = nullptr;
    QPushButton* m_clearAvatar = nullptr;
    std::optional<int> m_avatar;
    QString m_profileVisibility;
    bool m_syncing = false;
    bool m_displayNameEdited = false;
    bool m_emailEdited = false;
    bool m_phoneEdited = false;
    bool m_avatarTouched = false;
    bool m_visibilityTouched = false;
};

// The 49 presets over the atlas picture; a tap answers the preset's index.
class AvatarPresetDialog : public QFrame {
    Q_OBJECT
public:
    explicit AvatarPresetDialog(std::optional<int> selected, QWidget* parent = nullptr);
    QToolButton* target(int preset) const { return m_targets.at(size_t(preset)); }
    std::optional<int> selected() const { return m_selected; }
    // 520 by 460, shrunk by the navigator in a smaller window.
    QSize sizeHint() const override { return {520, 460}; }
    QSize minimumSizeHint() const override { return {280, 300}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    QWidget* m_square = nullptr;
    QWidget* m_area = nullptr;
    std::vector<QToolButton*> m_targets;
    std::optional<int> m_selected;
};

// The preset chosen, or none when cancelled.
QCoro::Task<std::optional<int>> askAvatarPreset(QPointer<QWidget> context, std::optional<int> selected);

// The text for a failed profile save: "No Internet Access." for a lost connection; the error's
// text without a leading "Exception: "; "Profile update failed." when blank.
QString profileErrorMessage(const std::exception& error);

QCoro::Task<> showChangePasswordDialog(QPointer<QWidget> panel, QPointer<UserProfileController> controller,
                                       UserAccessProfile profile);
QCoro::Task<> showEditProfileDialog(QPointer<QWidget> panel, QPointer<UserProfileController> controller,
                                    UserAccessProfile profile);

} // namespace zyv
