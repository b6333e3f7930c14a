#pragma once

#include "core/forum/forum_records.h"

#include <QCoroTask>

#include <memory>

class QWidget;

namespace zyv {

class ForumRepository;

// The delete and report flows of one post, shared by the Discuss page and a topic page opened on
// its own: the dialogs and the messages are shown over `host`, and stop when it goes.
namespace forumflows {

// "Delete post?", then the delete; true once the server deleted the post.
QCoro::Task<bool> deletePost(QWidget* host, std::shared_ptr<ForumRepository> repository, ForumPost post);
// The post or its author, the reason, then the report; true once the server took it.
QCoro::Task<bool> reportPost(QWidget* host, std::shared_ptr<ForumRepository> repository, ForumPost post);

} // namespace forumflows

} // namespace zyv
