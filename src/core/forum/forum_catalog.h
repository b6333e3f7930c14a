#pragma once

#include "core/forum/forum_records.h"

#include <vector>

namespace zyv {

// The small forum that ships with the application: three categories, two topics, two posts and
// the nine reaction types. Fixed content, no state.
class ForumCatalog {
public:
    static const std::vector<ForumCategory>& categories();
    static const std::vector<ForumTopic>& topics();
    static const std::vector<ForumPost>& posts();
    static const std::vector<ForumReactionType>& reactionTypes();

    // In catalog order.
    static std::vector<ForumTopic> topicsForCategory(const QString& categoryId);
    static std::vector<ForumPost> postsForTopic(const QString& topicId);
};

} // namespace zyv
