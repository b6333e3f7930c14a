#pragma once

#include "core/user_data/vocab_deck_records.h"

#include <QMetaType>

// A deck rides in a QVariant when a dialog closes with it, and in the signals that hand it on.
Q_DECLARE_METATYPE(zyv::VocabDeck)
