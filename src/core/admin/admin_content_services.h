/*
 * Defines seven empty admin service interfaces, each paired with a final remote class that can be
 * created and held through its interface.
 */
#pragma once

namespace zyv {

// Admin services the container offers before any of their operations exist: each holds nothing
// and nothing calls it yet.
class AdminPericopeHeadingService {
public:
    // Virtual so that deleting a remote object through a pointer to its interface is well defined;
    // the same holds for the interfaces below.
    virtual ~AdminPericopeHeadingService() = default;
};
class AdminWebTextService {
public:
    virtual ~AdminWebTextService() = default;
};
class AdminBibleWordService {
public:
    virtual ~AdminBibleWordService() = default;
};
class AdminStrongsService {
public:
    virtual ~AdminStrongsService() = default;
};
class AdminZadarSongService {
public:
    virtual ~AdminZadarSongService() = default;
};
class AdminAudioToolService {
public:
    virtual ~AdminAudioToolService() = default;
};
class LearnCourseAdminRepository {
public:
    virtual ~LearnCourseAdminRepository() = default;
};

// A pure virtual operation added to an interface makes its remote class abstract, so creating one
// stops compiling until it is overridden here.
class RemoteAdminPericopeHeadingService final : public AdminPericopeHeadingService {};
class RemoteAdminWebTextService final : public AdminWebTextService {};
class RemoteAdminBibleWordService final : public AdminBibleWordService {};
class RemoteAdminStrongsService final : public AdminStrongsService {};
class RemoteAdminZadarSongService final : public AdminZadarSongService {};
class RemoteAdminAudioToolService final : public AdminAudioToolService {};
class RemoteLearnCourseAdminRepository final : public LearnCourseAdminRepository {};

} // namespace zyv
