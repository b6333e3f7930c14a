// A course pack, as a download may bring it: reading gives its courses or an error the catalog
// turns into the built-in courses, and what reads stays within the caps.

#include "core/learn/course_catalog_repository.h"
#include "fuzz_support.h"
#include "platform/records/pack_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zyv;
    try {
        const auto courses = coursesFromPackText(fuzz::bytes(data, size));
        ZYV_FUZZ_CHECK(courses.size() <= size_t(packlimits::kEntries), QString::number(courses.size()));
        for (const auto& course : courses)
            ZYV_FUZZ_CHECK(course.lessons.size() <= size_t(packlimits::kEntries), course.id);
    } catch (const std::exception&) {
        // the catalog logs it and serves the built-in courses
    } catch (...) {
        fuzz::fail("not a std::exception");
    }
    return 0;
}
