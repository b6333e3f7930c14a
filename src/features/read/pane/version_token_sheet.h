#pragma once

#include "models/lexicon_entry.h"
#include "models/text_version.h"

#include <QCoroTask>
#include <QFont>
#include <QFrame>
#include <QPointer>

#include <optional>
#include <vector>

class QPushButton;

namespace zyv {

class BibleRepository;

// One token of an ancient version in a bottom sheet: its surface, its Strong's key (opening the
// lexicon), morphology (explained on click), the lexicon's glosses and its lemma, and four copy
// buttons. Copying closes the sheet and says so.
class VersionTokenSheet : public QFrame {
    Q_OBJECT
public:
    static inline const QString kRouteName = QStringLiteral("reader-version-token");

    // `entries` is none when the token has no key.
    VersionTokenSheet(VerseVersionText version, VerseVersionToken token, const QFont& tokenStyle,
                      std::optional<std::vector<LexiconEntry>> entries, QWidget* parent = nullptr);

    // Looks the token's key up and shows the sheet over the navigator of `block`. Nothing opens
    // when the block is gone by then or the lookup fails.
    static QCoro::Task<> open(QPointer<QWidget> block, BibleRepository* repository, VerseVersionText version,
                              VerseVersionToken token, QFont tokenStyle);

    // The trimmed key, or empty.
    const QString& key() const { return m_key; }
    QPushButton* copyButton(const QString& label) const;
    // Puts `value` on the clipboard as it is, closes the sheet and confirms.
    void copy(const QString& value);
    // Opens the lexicon at the key (or the one entry's own key), or says why not.
    void openLexicon();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void close();

    VerseVersionText m_version;
    VerseVersionToken m_token;
    QString m_key;
    std::optional<std::vector<LexiconEntry>> m_entries;
    std::vector<QPushButton*> m_copyButtons;
};

} // namespace zyv
