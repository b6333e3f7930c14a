/*
 * Lets the user edit a profile, pick an avatar and change a password, through dialogs pushed as
 * routes. A dialog closes its route with a QVariant: a valid one carries the answer and an invalid
 * one means cancelled. The flow coroutines at the end push the dialogs, unpack the answers by
 * position, call UserProfileController and show the outcome in a snack bar. They hold the panel
 * and the controller as QPointers and test them after waits, since either may be gone by then.
 * While open, the editor follows changes in the controller but keeps what the user has touched.
 */
#include "screens/profile_dialogs.h"

#include "core/auth/profile_metadata.h"
#include "core/auth/user_profile_controller.h"
#include "platform/errors/user_facing_error.h"
#include "platform/http/network_errors.h"
#include "screens/settings_group.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/dialog_frame.h"
#include "shared/widgets/profile_avatar_atlas.h"
#include "ui/app_theme.h"
#include "ui/navigator.h"
#include "ui/snack_bar.h"
#include "platform/async/spawn.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>

namespace zyv {

namespace {

// The whole atlas over a square with rounded corners and a thin outline.
class AvatarAtlasSquare final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Half a pixel in on each side keeps the 1 pixel outline inside the widget: at 100 pixels
        // wide the line runs from 0.5 to 99.5 and its stroke covers 0 to 100.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath clip;
        clip.addRoundedRect(r, 16, 16);
        p.setClipPath(clip);
        // With no atlas image the square still gets its outline, so the targets laid over it keep
        // a visible frame.
        const QImage& atlas = ProfileAvatarAtlas::atlas();
        if (!atlas.isNull())
            p.drawImage(r, atlas);
        // The clip path runs along the middle of the outline, so clipping must be off before it is
        // drawn or the outer half of the stroke would be cut away.
        p.setClipping(false);
        p.setPen(QPen(AppTheme::active().scheme.outlineVariant, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, 16, 16);
    }
};

// The round placeholder of a profile without an avatar: a person icon on the surface.
class AvatarPlaceholder final : public QWidget {
public:
    AvatarPlaceholder(int diameter, const QString& icon, QWidget* parent) : QWidget(parent), m_icon(icon)
    {
        setFixedSize(diameter, diameter);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& scheme = AppTheme::active().scheme;
        p.setPen(QPen(scheme.outline, 1.2));
        p.setBrush(scheme.surface);
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        // The icon takes 46 percent of the width and is centred: at diameter 72 it is 33.12 across
        // and starts 19.44 from each edge.
        const double s = width() * 0.46;
        AppIcon::paint(p, QRectF((width() - s) / 2, (height() - s) / 2, s, s), m_icon, scheme.onSurfaceVariant);
    }

private:
    QString m_icon;
};

QLineEdit* profileField(const QString& objectName, const QString& placeholder, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    // The text goes to the accessible name and is not shown in the field. The social link fields,
    // which have no label above them, set it as the visible placeholder themselves.
    edit->setAccessibleName(placeholder);
    edit->setMinimumHeight(34);
    return edit;
}

QWidget* labelled(const QString& label, QWidget* field, const QString& hint, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    layout->addWidget(account_ui::plainText(label, box, true));
    // Adding the field to this layout moves it under box, whatever parent it was created with.
    layout->addWidget(field);
    if (!hint.isEmpty()) {
        auto* line = account_ui::plainText(hint, box, true);
        line->setForegroundRole(QPalette::PlaceholderText);
        layout->addWidget(line);
    }
    return box;
}

} // namespace

AccountFormSpec passwordChangeManualDialogSpec(bool hasEmail)
{
    // The answers come back in field order, and showChangePasswordDialog reads 0 as the current
    // password and 1 as the new one. The check compares 1 with 2, so a field added in front would
    // shift all of these positions.
    AccountFormSpec spec{QStringLiteral("passwordChangeManualDialog"),
                         QStringLiteral("Change password"),
                         {},
                         {{QStringLiteral("Current password"), QStringLiteral("currentPassword"), true},
                          {QStringLiteral("New password"), QStringLiteral("newPassword"), true},
                          {QStringLiteral("Confirm new password"), QStringLiteral("confirmNewPassword"), true}},
                         QStringLiteral("Change"),
                         420,
                         [](const QStringList& v) { return passwordsMismatch(v, 1, 2); }};
    if (!hasEmail)
        spec.leadLines.push_back(
            {QStringLiteral("Add an email later to recover your account if you forget your password."), false});
    return spec;
}

AccountFormSpec passwordChangeCodeDialogSpec(const QString& deliveryHint, const std::optional<QString>& initialCode)
{
    // Field 0 is the code and may come filled in from initialCode; without one it starts empty.
    // The new password is at 1 here as well, so both forms share the same comparison.
    return {QStringLiteral("passwordChangeCodeDialog"),
            QStringLiteral("Enter code"),
            {{deliveryHint, false}},
            {{QStringLiteral("Code or app link"), QStringLiteral("changeCode"), false, initialCode.value_or(QString())},
             {QStringLiteral("New password"), QStringLiteral("newPassword"), true},
             {QStringLiteral("Confirm new password"), QStringLiteral("confirmNewPassword"), true}},
            QStringLiteral("Change"),
            420,
            [](const QStringList& v) { return passwordsMismatch(v, 1, 2); }};
}

// ---- profile editor ----

ProfileEditDialog::ProfileEditDialog(const UserAccessProfile& profile, UserProfileController* controller,
                                     QWidget* parent)
    : QFrame(parent), m_controller(controller)
{
    auto* layout = dialogFrame(this, QStringLiteral("profileEditDialog"), QStringLiteral("Edit profile"));
    // Created without a parent because the scroll area takes ownership when setWidget is called
    // further down.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 6, 0);
    column->setSpacing(10);
    column->addWidget(account_ui::plainText(QStringLiteral("Profile details"), content, false, true));

    auto* identity = new QWidget(content);
    // Kept as a member because arrange switches its direction between a row and a column as the
    // window is resized.
    m_identityRow = new QBoxLayout(QBoxLayout::LeftToRight, identity);
    m_identityRow->setContentsMargins(0, 0, 0, 0);
    m_identityRow->setSpacing(12);
    auto* picker = new QWidget(identity);
    picker->setObjectName(QStringLiteral("avatarPicker"));
    auto* pickerColumn = new QVBoxLayout(picker);
    pickerColumn->setContentsMargins(0, 0, 0, 0);
    pickerColumn->setSpacing(8);
    // A fixed holder reserves the place of the avatar, so refreshAvatar can replace the preview
    // inside it without moving the layout.
    m_previewHolder = new QWidget(picker);
    m_previewHolder->setFixedSize(72, 72);
    pickerColumn->addWidget(m_previewHolder, 0, Qt::AlignLeft);
    auto* choose = new AppButton(QStringLiteral("Choose avatar"), QStringLiteral("grid_view"), AppButton::Style::outlined,
                                 picker);
    choose->setObjectName(QStringLiteral("chooseAvatar"));
    pickerColumn->addWidget(choose, 0, Qt::AlignLeft);
    pickerColumn->addStretch(1);
    connect(choose, &QPushButton::clicked, this, [this] { spawn(chooseAvatar(), "avatar choice"); });
    m_identityRow->addWidget(picker, 0, Qt::AlignTop);

    auto* fields = new QWidget(identity);
    fields->setObjectName(QStringLiteral("identityFields"));
    auto* fieldsColumn = new QVBoxLayout(fields);
    fieldsColumn->setContentsMargins(0, 0, 0, 0);
    fieldsColumn->setSpacing(10);
    m_displayName = profileField(QStringLiteral("displayNameField"), QStringLiteral("Display name"), fields);
    fieldsColumn->addWidget(labelled(QStringLiteral("Display name"), m_displayName, QString(), fields));
    m_visibility = new QComboBox(fields);
    m_visibility->setObjectName(QStringLiteral("profileVisibilityBox"));
    m_visibility->addItem(QStringLiteral("Public"), QStringLiteral("public"));
    m_visibility->addItem(QStringLiteral("Private"), QStringLiteral("private"));
    fieldsColumn->addWidget(labelled(QStringLiteral("Profile visibility"), m_visibility, QString(), fields));
    // activated comes from the user's choice and not from setCurrentIndex, so a sync from the
    // controller does not count as a touch.
    connect(m_visibility, &QComboBox::activated, this, [this](int index) {
        m_visibilityTouched = true;
        m_profileVisibility = m_visibility->itemData(index).toString();
    });
    m_identityRow->addWidget(fields, 1);
    column->addWidget(identity);

    m_clearAvatar = new AppButton(QStringLiteral("Clear avatar"), QStringLiteral("delete"), AppButton::Style::text, content);
    m_clearAvatar->setObjectName(QStringLiteral("clearAvatar"));
    column->addWidget(m_clearAvatar, 0, Qt::AlignLeft);
    connect(m_clearAvatar, &QPushButton::clicked, this, [this] {
        // Clearing counts as a choice: without the mark, the next change in the controller would
        // bring the stored avatar back.
        m_avatarTouched = true;
        setAvatar(std::nullopt);
    });

    m_email = profileField(QStringLiteral("profileEmailField"), QStringLiteral("Email"), content);
    column->addWidget(labelled(QStringLiteral("Email"), m_email, QStringLiteral("Used for account authentication"), content));
    m_phone = profileField(QStringLiteral("profilePhoneField"), QStringLiteral("Phone number"), content);
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    column->addWidget(
        labelled(QStringLiteral("Phone number"), m_phone, QStringLiteral("Used for account authentication"), content));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);

    auto* social = new SettingsGroup(QStringLiteral("Social links"), QStringLiteral("link"), false, content, true,
                                     QStringLiteral("Optional profile links for future community surfaces."));
    social->setObjectName(QStringLiteral("socialLinksGroup"));
    // The order of these pairs must match linkValues below and the initialiser in result(), since
    // a link is known by its position alone. Position 3, for example, is Instagram in all three.
    const std::pair<const char*, const char*> linkSpecs[] = {
        {"Website", "public"},     {"YouTube", "play_circle_outline"}, {"Facebook", "group"},
        {"Instagram", "photo_camera"}, {"X / Twitter", "alternate_email"}, {"Telegram", "send"},
    };
    const UserSocialLinks links = UserSocialLinks::fromJsonString(profile.socialLinksJson);
    const QString linkValues[] = {links.website, links.youtube, links.facebook, links.instagram, links.x, links.telegram};
    int i = 0;
    for (const auto& [label, icon] : linkSpecs) {
        auto* edit = profileField(QStringLiteral("socialLink%1").arg(i), QString::fromUtf8(label), social);
        edit->setPlaceholderText(QString::fromUtf8(label));
        edit->addAction(AppIcon::icon(QString::fromLatin1(icon), palette().color(QPalette::PlaceholderText), 18),
                        QLineEdit::LeadingPosition);
        // Links are filled here once; syncFromProfile does not touch them, so later changes in the
        // controller leave these fields as they are.
        edit->setText(linkValues[i]);
        social->addWidget(edit);
        m_links.push_back(edit);
        ++i;
    }
    column->addWidget(social);
    column->addStretch(1);

    // Enter moves on through every field.
    std::vector<QLineEdit*> order{m_displayName, m_email, m_phone};
    order.insert(order.end(), m_links.begin(), m_links.end());
    for (size_t k = 0; k + 1 < order.size(); ++k) {
        QLineEdit* next = order[k + 1];
        connect(order[k], &QLineEdit::returnPressed, next, [next] { next->setFocus(Qt::OtherFocusReason); });
    }

    // Filled from the profile, then any user change of text or cursor marks a field as edited.
    m_syncing = true;
    m_displayName->setText(profile.displayName);
    m_email->setText(profile.email.value_or(QString()));
    m_phone->setText(profile.phone.value_or(QString()));
    m_syncing = false;
    // These are set before the first refreshAvatar and syncFromProfile, which compare against them
    // or draw from them.
    m_avatar = avatarPresetIndexFromJson(profile.avatarConfigJson);
    m_profileVisibility = profile.profileVisibility;
    // Connects a field to its own edited flag. Moving the cursor or selecting text is enough to
    // set it, so a field the user has merely started on is no longer overwritten. Changes made
    // while m_syncing is true are the dialog's own and are ignored.
    const auto watch = [this](QLineEdit* field, bool* edited) {
        const auto mark = [this, edited] {
            if (!m_syncing)
                *edited = true;
        };
        connect(field, &QLineEdit::textChanged, this, mark);
        connect(field, &QLineEdit::cursorPositionChanged, this, mark);
        connect(field, &QLineEdit::selectionChanged, this, mark);
    };
    watch(m_displayName, &m_displayNameEdited);
    watch(m_email, &m_emailEdited);
    watch(m_phone, &m_phoneEdited);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    scroll->setMaximumWidth(540);
    scroll->setMinimumWidth(300);
    // The content's preferred height plus 4, capped at 380: a hint of 300 gives 304, and one of
    // 600 gives 380 with the rest reached by scrolling.
    scroll->setMinimumHeight(std::min(content->sizeHint().height() + 4, 380));
    layout->addWidget(scroll, 1);
    auto* cancel = dialogActionButton(QStringLiteral("Cancel"), this, false, QStringLiteral("profileCancel"));
    auto* save = dialogActionButton(QStringLiteral("Save"), this, true, QStringLiteral("profileSave"));
    layout->addLayout(dialogActionRow({cancel, save}));
    connect(cancel, &QPushButton::clicked, this, [this] { close(QVariant()); });
    connect(save, &QPushButton::clicked, this, &ProfileEditDialog::submit);

    refreshAvatar();
    if (m_controller) {
        // The controller may hold a newer profile than the copy passed in, so it is read once now
        // and again at each change signal. Without a controller the dialog keeps the values it was
        // given.
        syncFromProfile(m_controller->profile());
        connect(m_controller, &ChangeNotifier::changed, this, [this] {
            if (m_controller)
                syncFromProfile(m_controller->profile());
        });
    }
}

// Brings one field up to date without disturbing the user. An edited field is left alone, and an
// empty value does not wipe a field that has text: with "Ann" shown and "" arriving, "Ann" stays.
// Equal text is skipped so that the cursor does not jump.
void ProfileEditDialog::syncTextField(QLineEdit* field, bool edited, const QString& value)
{
    if (edited)
        return;
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty() && !field->text().trimmed().isEmpty())
        return;
    if (field->text() == trimmed)
        return;
    field->setText(trimmed);
    field->setCursorPosition(int(trimmed.size()));
}

void ProfileEditDialog::syncFromProfile(const UserAccessProfile& profile)
{
    // setText emits its signals before it returns, so the flag must be up around these three calls
    // or the sync would mark the fields as edited and block later ones.
    m_syncing = true;
    syncTextField(m_displayName, m_displayNameEdited, profile.displayName);
    syncTextField(m_email, m_emailEdited, profile.email.value_or(QString()));
    syncTextField(m_phone, m_phoneEdited, profile.phone.value_or(QString()));
    m_syncing = false;
    // The preview is rebuilt only for a different preset, and not at all once the user has picked
    // or cleared an avatar.
    if (!m_avatarTouched) {
        const auto preset = avatarPresetIndexFromJson(profile.avatarConfigJson);
        if (preset != m_avatar)
            setAvatar(preset);
    }
    if (!m_visibilityTouched && profile.profileVisibility != m_profileVisibility)
        m_profileVisibility = profile.profileVisibility;
    // Selection goes by the stored data, not the visible label. A value other than public or
    // private gives -1 and an empty box, while m_profileVisibility still holds it for result().
    m_visibility->setCurrentIndex(m_visibility->findData(m_profileVisibility));
}

void ProfileEditDialog::setAvatar(std::optional<int> preset)
{
    m_avatar = preset;
    refreshAvatar();
}

void ProfileEditDialog::refreshAvatar()
{
    // The old preview goes first, since its kind may change between atlas and placeholder. On the
    // first call the pointer is expected to be null, which delete accepts.
    delete m_preview;
    if (m_avatar)
        m_preview = new ProfileAvatarAtlas(*m_avatar, 72, m_previewHolder);
    else
        m_preview = new AvatarPlaceholder(72, QStringLiteral("person"), m_previewHolder);
    m_preview->setObjectName(QStringLiteral("avatarPreview"));
    // The preview sits in no layout, so it needs its geometry set here, and a child added to a
    // parent already on screen stays hidden until show() is called.
    m_preview->setGeometry(0, 0, 72, 72);
    m_preview->show();
    // The clear button is offered only while there is an avatar to clear.
    m_clearAvatar->setVisible(m_avatar.has_value());
}

QCoro::Task<> ProfileEditDialog::chooseAvatar()
{
    // The dialog may be destroyed while the picker is open, so the guard is taken before the wait
    // and tested before a member is used again.
    QPointer<ProfileEditDialog> self(this);
    const auto chosen = co_await askAvatarPreset(self.data(), m_avatar);
    if (!self || !chosen)
        co_return;
    // Reached only with a real choice; a cancelled picker leaves both the avatar and the touched
    // flag as they were.
    m_avatarTouched = true;
    setAvatar(chosen);
}

bool ProfileEditDialog::pickerBeside() const { return m_identityRow->direction() == QBoxLayout::LeftToRight; }

void ProfileEditDialog::arrange()
{
    // The width of the top-level window decides, not that of the dialog, so the layout depends on
    // the room on screen. Exactly kSideBySideWidth still counts as beside.
    const bool beside = window()->width() >= kSideBySideWidth;
    m_identityRow->setDirection(beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void ProfileEditDialog::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    // The filter goes on when the dialog is shown, because window() gives the real top-level
    // window only once the dialog sits in its tree. Removing it first leaves a single registration
    // when the dialog is shown again. arrange then covers the size the window already has.
    window()->removeEventFilter(this);
    window()->installEventFilter(this);
    arrange();
}

bool ProfileEditDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only observed: it goes on to the base class, so the window still handles its
    // own resize.
    if (watched == window() && event->type() == QEvent::Resize)
        arrange();
    return QFrame::eventFilter(watched, event);
}

ProfileEditResult ProfileEditDialog::result() const
{
    // Position decides which network a text belongs to, so this follows linkSpecs in the
    // constructor.
    UserSocialLinks links{m_links[0]->text(), m_links[1]->text(), m_links[2]->text(),
                          m_links[3]->text(), m_links[4]->text(), m_links[5]->text()};
    // Missing parts become empty strings rather than being left out: no avatar gives an empty
    // avatar text, and links without JSON give an empty link text. The three profile fields are
    // trimmed here, so blanks count as empty.
    return {m_displayName->text().trimmed(),
            m_email->text().trimmed(),
            m_phone->text().trimmed(),
            m_avatar ? avatarPresetJson(*m_avatar) : QString(),
            links.toJsonString().value_or(QString()),
            m_profileVisibility};
}

void ProfileEditDialog::submit()
{
    const ProfileEditResult r = result();
    // The route's answer is a QVariant, so the result travels as a list of six strings.
    // showEditProfileDialog reads them back by index, and both sides must change together.
    close(QStringList{r.displayName, r.email, r.phone, r.avatarConfigJson, r.socialLinksJson, r.profileVisibility});
}

void ProfileEditDialog::close(const QVariant& answer) { account_ui::closeDialogRoute(this, answer); }

// ---- avatar presets ----

AvatarPresetDialog::AvatarPresetDialog(std::optional<int> selected, QWidget* parent)
    : QFrame(parent), m_selected(selected)
{
    auto* layout = dialogFrame(this, QStringLiteral("avatarPresetDialog"), QStringLiteral("Choose avatar"));
    m_area = new QWidget(this);
    m_area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(m_area, 1);
    m_square = new AvatarAtlasSquare(m_area);
    m_square->setObjectName(QStringLiteral("avatarAtlasSquare"));
    // The colour is written into the style sheet now, so the mark keeps the scheme that was active
    // when the dialog was made.
    const QColor primary = AppTheme::active().scheme.primary;
    for (int i = 0; i < kAvatarPresetCount; ++i) {
        auto* target = new QToolButton(m_square);
        target->setObjectName(QStringLiteral("avatarPreset%1").arg(i));
        // The numbering shown to the user starts at 1, while the object name and the answer count
        // from 0: avatarPreset0 reads "Avatar preset 1".
        target->setToolTip(QStringLiteral("Avatar preset %1").arg(i + 1));
        target->setAccessibleName(target->toolTip());
        target->setAutoRaise(true);
        target->setCursor(Qt::PointingHandCursor);
        const bool marked = selected && *selected == i;
        target->setProperty("selectedPreset", marked);
        target->setStyleSheet(marked ? QStringLiteral("QToolButton { background: transparent; border: 3px solid %1; "
                                                      "border-radius: 6px; }")
                                           .arg(primary.name())
                                     : QStringLiteral("QToolButton { background: transparent; border: none; }"));
        // The index becomes a valid QVariant even when it is 0, which keeps the first preset apart
        // from Cancel's invalid one.
        connect(target, &QToolButton::clicked, this, [this, i] { account_ui::closeDialogRoute(this, i); });
        m_targets.push_back(target);
    }
    auto* cancel = dialogActionButton(QStringLiteral("Cancel"), this, false, QStringLiteral("avatarCancel"));
    layout->addLayout(dialogActionRow({cancel}));
    connect(cancel, &QPushButton::clicked, this, [this] { account_ui::closeDialogRoute(this, QVariant()); });
}

void AvatarPresetDialog::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    place();
}

// Fits the square into the area and lays the targets over the atlas cells. The shorter side
// decides: an area of 400 by 300 gives a side of 300, placed at x 50 and y 0.
void AvatarPresetDialog::place()
{
    const int side = std::min(m_area->width(), m_area->height());
    m_square->setGeometry((m_area->width() - side) / 2, (m_area->height() - side) / 2, side, side);
    const int columns = ProfileAvatarAtlas::kColumns;
    for (int i = 0; i < kAvatarPresetCount; ++i) {
        // Rows are divided by the column count too, so the grid is as high as it is wide.
        // Multiplying before dividing makes neighbours share an edge with no gaps: a side of 100
        // in 3 columns would give edges 0, 33, 66 and 100, the last cell being one pixel wider.
        const int c = i % columns, r = i / columns;
        const int x0 = side * c / columns, x1 = side * (c + 1) / columns;
        const int y0 = side * r / columns, y1 = side * (r + 1) / columns;
        m_targets[size_t(i)]->setGeometry(x0, y0, x1 - x0, y1 - y0);
    }
}

QCoro::Task<std::optional<int>> askAvatarPreset(QPointer<QWidget> context, std::optional<int> selected)
{
    // A context that is gone, or one without a navigator, gives the same empty answer as Cancel.
    QPointer<Navigator> navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator)
        co_return std::nullopt;
    auto route = std::make_unique<Route>(RouteSettings{QStringLiteral("avatarPresetDialog"), {}}, RouteKind::dialog,
                                         new AvatarPresetDialog(selected));
    const QVariant answer = co_await navigator->push(std::move(route));
    // Validity is tested before toInt, which would turn a cancelled dialog into preset 0.
    if (!answer.isValid())
        co_return std::nullopt;
    co_return answer.toInt();
}

// ---- flows ----

QString profileErrorMessage(const std::exception& error)
{
    // "No Internet Access." alone; a build without a server says so instead.
    if (isNoInternetAccessError(error))
        return networkErrorMessage(error);
    // The text is trimmed before the test, so an exception with a blank message gets the general
    // sentence instead of an empty snack bar.
    const QString text = errorText(error).trimmed();
    if (text.isEmpty())
        return QStringLiteral("Profile update failed.");
    return stripExceptionPrefix(text);
}

// Asks how to prove the change, by e-mail code or by current password, then runs that way and
// reports the outcome. The profile is taken by value, so the coroutine keeps its own copy across
// the waits. Cancelling a dialog ends the flow without a message.
QCoro::Task<> showChangePasswordDialog(QPointer<QWidget> panel, QPointer<UserProfileController> controller,
                                       UserAccessProfile profile)
{
    const QString email = profile.email.value_or(QString()).trimmed();
    const QString failurePrefix = QStringLiteral("Password change failed");
    // Without an e-mail address no code can be sent, so the question is skipped and the current
    // password is used.
    PasswordChangeMethod method = PasswordChangeMethod::currentPassword;
    if (!email.isEmpty()) {
        const QVariant answer = co_await showAppDialog(
            panel, QStringLiteral("Change password"),
            QStringLiteral("We can verify this change by sending a code to ") + email + QLatin1Char('.'),
            {{QStringLiteral("Cancel"), QVariant(), false},
             {QStringLiteral("Use current password"), int(PasswordChangeMethod::currentPassword), false},
             {QStringLiteral("Send code"), int(PasswordChangeMethod::emailCode), true}},
            QStringLiteral("passwordChangeMethodDialog"));
        // The buttons carry the enum as an int and Cancel carries an invalid QVariant, so this
        // test must come before the cast back to PasswordChangeMethod.
        if (!answer.isValid() || !panel || !controller)
            co_return;
        method = PasswordChangeMethod(answer.toInt());
    }
    QString message;
    try {
        if (method == PasswordChangeMethod::emailCode) {
            const AccountRecoveryChallenge challenge = co_await controller->requestPasswordChangeCode(email);
            // The form needs just the panel; the controller is tested after it, right before its
            // next use.
            if (!panel)
                co_return;
            const auto code = co_await askAccountForm(
                panel, passwordChangeCodeDialogSpec(challenge.deliveryHint, challenge.debugRecoveryCode));
            if (!code || !panel || !controller)
                co_return;
            // Entry 0 is the code and entry 1 the new password. The third entry has done its work
            // in the form's check.
            co_await controller->changePasswordWithCode(code->at(0), code->at(1));
        } else {
            const auto manual = co_await askAccountForm(panel, passwordChangeManualDialogSpec(!email.isEmpty()));
            if (!manual || !panel || !controller)
                co_return;
            co_await controller->changePasswordWithCurrentPassword(manual->at(0), manual->at(1));
        }
        message = QStringLiteral("Password changed.");
    } catch (const std::exception& e) {
        // The error becomes text here and is shown after the try block, so success and failure
        // share one snack bar call.
        message = accountActionError(failurePrefix, e);
    }
    if (panel)
        SnackBarHost::show(panel, message);
}

QCoro::Task<> showEditProfileDialog(QPointer<QWidget> panel, QPointer<UserProfileController> controller,
                                    UserAccessProfile profile)
{
    QPointer<Navigator> navigator = panel ? Navigator::of(panel) : nullptr;
    if (!navigator || !controller)
        co_return;
    // The dialog gets the controller as well as the profile, so it can follow changes that arrive
    // while it is open.
    auto route = std::make_unique<Route>(RouteSettings{QStringLiteral("profileEditDialog"), {}}, RouteKind::dialog,
                                         new ProfileEditDialog(profile, controller));
    const QVariant answer = co_await navigator->push(std::move(route));
    if (!answer.isValid() || !panel || !controller)
        co_return;
    // The positions are those written by ProfileEditDialog::submit; at() requires all six to be
    // present.
    const QStringList r = answer.toStringList();
    UserProfileController::ProfileEdit edit;
    // All six values are sent, including those the user left alone, so an empty string here stands
    // for an empty field and not for "unchanged".
    edit.displayName = r.at(0);
    edit.email = r.at(1);
    edit.phone = r.at(2);
    edit.avatarConfigJson = r.at(3);
    edit.socialLinksJson = r.at(4);
    edit.profileVisibility = r.at(5);
    QString message = QStringLiteral("Profile updated.");
    try {
        co_await controller->updateProfile(edit);
    } catch (const std::exception& e) {
        message = profileErrorMessage(e);
    }
    // The update has already run by now, so a panel that has gone loses the message and not the
    // change.
    if (panel)
        SnackBarHost::show(panel, message);
}

} // namespace zyv

#include "moc_profile_dialogs.cpp"
