#pragma once

#include "core/audio/lexicon_audio_service.h"
#include "core/user_data/user_data_enums.h"
#include "models/lexicon_entry.h"
#include "shared/widgets/page_actions_button.h"

#include <QToolButton>
#include <QWidget>

#include <optional>
#include <vector>

namespace zyv {

class FormsExplorerButton;
class MapPinButton;

// Plays a lexicon entry's recorded pronunciation. Hidden until the lexical audio answers with a
// recording for the entry (and for good when there is none, no audio service or no supported
// corpus).
class LexiconAudioButton : public QToolButton {
    Q_OBJECT
public:
    explicit LexiconAudioButton(LexiconEntry entry, QWidget* parent = nullptr);

    const std::optional<LexiconAudioSource>& source() const { return m_source; }
    bool isLookupRunning() const { return m_running; }

    // Hebrew for corpus 1, Greek for corpus 2, none otherwise.
    static std::optional<BiblicalLanguage> audioLanguageFor(int corpusId);

signals:
    void lookupFinished();

protected:
    bool event(QEvent* event) override;

private:
    void startLookupWhenReady();
    QCoro::Task<> play();
    void refreshIcon();

    LexiconEntry m_entry;
    std::optional<LexiconAudioSource> m_source;
    bool m_started = false;
    bool m_running = false;
};

// The row of small buttons beside a lexicon entry: map pin, audio, forms explorer, the screen's
// own buttons, page actions. Right-aligned, wrapping onto further centred lines.
class LexiconEntryActions : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::vector<PageActionTarget> pageTargets;   // empty: one target for the entry itself
        bool showAudio = false;
        std::vector<PageActionCopyOption> copyOptions;   // for the entry's own target only
        std::vector<QWidget*> extraActions;              // placed after the forms explorer button
        bool showLabels = false;
    };

    LexiconEntryActions(LexiconEntry entry, Options options, QWidget* parent = nullptr);

    MapPinButton* mapPin() const { return m_mapPin; }
    LexiconAudioButton* audioButton() const { return m_audio; }
    FormsExplorerButton* formsButton() const { return m_forms; }
    PageActionsButton* pageActions() const { return m_pageActions; }

    // The language the forms explorer opens in: Greek for corpus 2, Aramaic for an "A" morphology
    // code, else none (the explorer decides).
    static std::optional<BiblicalLanguage> formsLanguageForEntry(const LexiconEntry& entry);
    // The entry's own page target.
    static PageActionTarget defaultPageTarget(const LexiconEntry& entry, std::vector<PageActionCopyOption> copyOptions);

private:
    MapPinButton* m_mapPin = nullptr;
    LexiconAudioButton* m_audio = nullptr;
    FormsExplorerButton* m_forms = nullptr;
    PageActionsButton* m_pageActions = nullptr;
};

} // namespace zyv
