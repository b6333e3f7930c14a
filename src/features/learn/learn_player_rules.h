#pragma once

#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <optional>

namespace zyv {

// The video service's embed hosts: the build's ZYV_VIDEO_EMBED_HOSTS (comma-separated, empty by
// default), which the environment variable of the same name replaces.
QStringList learnVideoEmbedHosts();

// The API's player page for a video: "<base>/learn/player/<id, one encoded component>", with
// "?start=<s>" from one second on.
QUrl learnPlayerUrlFor(const QString& apiBaseUrl, const QString& videoId, std::optional<int> startSeconds);

// The player page of this video on the API's own scheme, host and port.
bool isAllowedLearnShellUrl(const QUrl& url, const QString& apiBaseUrl, const QString& videoId);
// The embed page of this video on one of the embed hosts, over https (http only on loopback).
bool isAllowedLearnPlayerUrl(const QUrl& url, const QString& videoId, const QStringList& embedHosts);

// What one "youtubePlayerState" message reports; a position that is not a finite number is none.
struct LearnPlayerState {
    std::optional<double> position;
    bool started = false;
    bool ended = false;
};
LearnPlayerState learnPlayerStateFrom(const QVariant& argument);

} // namespace zyv
