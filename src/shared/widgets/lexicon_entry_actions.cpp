/*
 * Builds the row of buttons for a lexicon entry: map pin, audio, forms, the caller's extras and
 * page actions, right-aligned and wrapping. The audio button starts hidden and looks for a
 * recording once it can reach an AppFrame, which provides the services. It appears only if the
 * lookup finds a source, and a click then plays that source. Lookup and playback are coroutines
 * that the button may not outlive, so they watch it through a QPointer.
 */
#include "shared/widgets/lexicon_entry_actions.h"

#include "ui/app_frame.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"
#include "core/audio/audio_playback_service.h"
#include "core/links/app_link.h"
#include "platform/async/spawn.h"
#include "settings/display_settings.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/forms_explorer_button.h"
#include "shared/widgets/map_pin_button.h"

#include <QEvent>
#include <QTimer>

namespace zyv {

LexiconAudioButton::LexiconAudioButton(LexiconEntry entry, QWidget* parent) : QToolButton(parent), m_entry(std::move(entry))
{
    setObjectName(QStringLiteral("lexiconAudioButton"));
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(20, 20));
    setToolTip(QStringLiteral("Play lexical audio"));
    setAccessibleName(QStringLiteral("Play lexical audio"));
    // Hidden explicitly, so showing the parent does not reveal it before the lookup has found a
    // source.
    hide();
    refreshIcon();
    connect(this, &QToolButton::clicked, this, [this] { spawn(play(), "lexical audio"); });
    // Deferred to the event loop so that the caller can first place the button in a window.
    // Passing this as the context cancels the call if the button is destroyed before then.
    QTimer::singleShot(0, this, &LexiconAudioButton::startLookupWhenReady);
}

// A corpus other than 1 or 2 has no audio language, so its button makes no lookup and stays
// hidden.
std::optional<BiblicalLanguage> LexiconAudioButton::audioLanguageFor(int corpusId)
{
    if (corpusId == 1)
        return BiblicalLanguage::hebrew;
    if (corpusId == 2)
        return BiblicalLanguage::greek;
    return std::nullopt;
}

bool LexiconAudioButton::event(QEvent* event)
{
    // A new parent may bring an AppFrame within reach. Further calls are cheap, as m_started stops
    // them.
    if (event->type() == QEvent::ParentChange)
        QTimer::singleShot(0, this, &LexiconAudioButton::startLookupWhenReady);
    if (event->type() == QEvent::PaletteChange)
        refreshIcon();
    return QToolButton::event(event);
}

void LexiconAudioButton::refreshIcon()
{
    setIcon(AppIcon::icon(QStringLiteral("volume_up"), palette().color(QPalette::ButtonText), 20));
}

void LexiconAudioButton::startLookupWhenReady()
{
    // Set once the outcome is decided: no audio language, or a frame was found. A missing frame
    // leaves it false, so a later parent change can try again.
    if (m_started)
        return;
    const auto language = audioLanguageFor(m_entry.corpusId);
    if (!language) {
        m_started = true;
        return;
    }
    auto* component = AppFrame::of(this);
    if (!component)
        return;   // not in a window yet: tried again when it gets a parent
    m_started = true;
    auto* service = component->services().find<LexiconAudioService>();
    if (!service)
        return;
    m_running = true;
    // The lambda captures nothing on purpose: its parameters are copied into the coroutine,
    // whereas captures would die with the temporary lambda at the first suspension.
    spawn([](QPointer<LexiconAudioButton> self, LexiconAudioService* audio, BiblicalLanguage lang,
             QString key) -> QCoro::Task<> {
        std::optional<LexiconAudioSource> source;
        try {
            source = co_await audio->audioFor(lang, key);
        } catch (...) {
            // A failed lookup leaves the button hidden but still reports that it finished; the
            // rethrow passes the error on to spawn.
            if (self) {
                self->m_running = false;
                emit self->lookupFinished();
            }
            throw;
        }
        // The button may have been deleted during the await, so no member is touched before this
        // check.
        if (!self)
            co_return;
        self->m_running = false;
        self->m_source = std::move(source);
        // The source and visibility are settled before the signal, so a listener sees the final
        // state.
        self->setVisible(self->m_source.has_value());
        emit self->lookupFinished();
    }(QPointer<LexiconAudioButton>(this), service, *language, m_entry.dstr), "lexical audio lookup");
}

QCoro::Task<> LexiconAudioButton::play()
{
    if (!m_source)
        co_return;
    // A local copy, because the button and its m_source may be gone after an await while the
    // failure message still needs the key.
    const LexiconAudioSource source = *m_source;
    QPointer<LexiconAudioButton> self(this);
    // The services are fetched before the first await, while this is certain to exist.
    auto* component = AppFrame::of(this);
    AudioPlaybackService* playback = component ? component->services().find<AudioPlaybackService>() : nullptr;
    DisplaySettings* settings = component ? component->services().find<DisplaySettings>() : nullptr;
    bool failed = false;
    try {
        // Throwing sends a missing service down the same path as a playback error, so the user
        // gets the same message.
        if (!playback)
            throw std::runtime_error("no audio playback");
        if (settings)
            co_await playback->setPlaybackSpeed(settings->audioPlaybackSpeed());
        co_await playback->playVerse(VerseAudioMetadata{source.id, 0, QString(), source.filePath});
    } catch (...) {
        failed = true;
    }
    if (failed && self)
        SnackBarHost::show(self, QStringLiteral("Unable to play audio for ") + source.strongsKey + QLatin1Char('.'));
}

// Greek is decided by corpus before morphology is read, so a Greek code such as "A-NSM" is not
// taken for Aramaic. Elsewhere a leading capital A means Aramaic, and anything else leaves the
// language open.
std::optional<BiblicalLanguage> LexiconEntryActions::formsLanguageForEntry(const LexiconEntry& entry)
{
    if (entry.corpusId == 2)
        return BiblicalLanguage::greek;
    if (entry.morphology && entry.morphology->trimmed().startsWith(QLatin1Char('A')))
        return BiblicalLanguage::aramaic;
    return std::nullopt;
}

PageActionTarget LexiconEntryActions::defaultPageTarget(const LexiconEntry& entry,
                                                        std::vector<PageActionCopyOption> copyOptions)
{
    PageActionTarget target;
    target.label = entry.dstr;
    target.appLink = buildStrongsAppLink(entry.dstr);
    target.copyOptions = std::move(copyOptions);
    target.openLabel = QStringLiteral("Open");
    target.suggestionType = SuggestionType::lexiconAssociation;
    target.icon = QStringLiteral("menu_book");
    return target;
}

namespace {

// A labelled row shows each label beside its icon, not only as a tooltip.
void showLabel(QToolButton* button, const std::optional<QString>& label)
{
    if (!label)
        return;
    button->setText(*label);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

} // namespace

LexiconEntryActions::LexiconEntryActions(LexiconEntry entry, Options options, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("lexiconEntryActions"));
    auto* flow = new FlowLayout(this, 4, 4);
    flow->setAlignment(Qt::AlignRight);

    auto targets = std::move(options.pageTargets);
    // The copy options are used only for this default target; targets from the caller are passed
    // on as they are.
    if (targets.empty())
        targets.push_back(defaultPageTarget(entry, std::move(options.copyOptions)));
    // Gives no text when labels are off, which leaves the buttons with icons only. It reads
    // showLabels alone, so the earlier moves out of options do not affect it.
    const auto label = [&options](const char* text) {
        return options.showLabels ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt;
    };

    m_mapPin = new MapPinButton({entry.dstr, entry.eStrong}, label("View on map"), this);
    showLabel(m_mapPin, label("View on map"));
    flow->addWidget(m_mapPin);
    // m_audio is assigned only here, so a row built without audio has no such button.
    if (options.showAudio) {
        m_audio = new LexiconAudioButton(entry, this);
        flow->addWidget(m_audio);
    }
    FormsExplorerRouteArgs args;
    args.strongsKey = entry.dstr;
    args.lexiconId = entry.lexiconId;
    args.morphology = entry.morphology;
    args.language = formsLanguageForEntry(entry);
    m_forms = new FormsExplorerButton(args, label("Forms Explorer"), this);
    showLabel(m_forms, label("Forms Explorer"));
    flow->addWidget(m_forms);
    // Adding a widget to the layout reparents it to this row, which then owns it.
    for (QWidget* extra : options.extraActions)
        flow->addWidget(extra);
    m_pageActions = new PageActionsButton(std::move(targets), label("Page actions"), /*allowSuggestions=*/true, {}, this);
    flow->addWidget(m_pageActions);
}

} // namespace zyv

#include "moc_lexicon_entry_actions.cpp"
