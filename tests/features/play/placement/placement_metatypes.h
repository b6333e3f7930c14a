#pragma once

// The placement tests' shared data-column types, declared once for the folder's unity batches.
#include "core/user_data/user_data_enums.h"

#include <QMetaType>

Q_DECLARE_METATYPE(zyv::BiblicalLanguage)
Q_DECLARE_METATYPE(zyv::LanguageSkill)
