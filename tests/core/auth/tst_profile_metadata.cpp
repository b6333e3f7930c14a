/*
 * Checks how social links and the avatar preset are turned into JSON text and back, and how a
 * preset number is mapped to a cell of the avatar atlas. Writing is strict and reading is lenient:
 * unusable text gives empty links or no preset. The last test opens the atlas image itself.
 */
#include "core/auth/profile_metadata.h"
#include "shared/widgets/profile_avatar_atlas.h"
#include "support/test_home.h"

#include <QFile>
#include <QImage>
#include <QSet>
#include <QTest>

// Lets QTest carry the struct in a data column.
Q_DECLARE_METATYPE(zyv::UserSocialLinks)

using namespace zyv;

class TestProfileMetadata : public QObject {
    Q_OBJECT

private slots:
    void linksWritten_data()
    {
        QTest::addColumn<UserSocialLinks>("links");
        QTest::addColumn<QString>("json");
        QTest::newRow("website only, blanks elsewhere")
            << UserSocialLinks{" example.org ", "  ", "", "\t", "", " "} << R"({"website":"example.org"})";
        // With nothing to store there is no object at all, not "{}".
        QTest::newRow("all blank") << UserSocialLinks{" ", "", "", "", "", ""} << QString();
        QTest::newRow("key order") << UserSocialLinks{"", "y", "", "", "x1", "t"} << R"({"youtube":"y","x":"x1","telegram":"t"})";
    }
    void linksWritten()
    {
        QFETCH(UserSocialLinks, links);
        QFETCH(QString, json);
        // No text and empty text count as the same here.
        QCOMPARE(links.toJsonString().value_or(QString()), json);
        QCOMPARE(links.toMap().isEmpty(), json.isEmpty());
    }

    void linksRead_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<UserSocialLinks>("links");
        QTest::newRow("empty object") << "{}" << UserSocialLinks{};
        QTest::newRow("list") << "[1]" << UserSocialLinks{};
        QTest::newRow("not json") << "website" << UserSocialLinks{};
        // Reading turns the number into "5" and null into an empty string, and keeps the spaces.
        // Trimming happens on writing.
        QTest::newRow("number kept as text, untrimmed")
            << R"({"x": 5, "website": " w ", "youtube": null})" << UserSocialLinks{" w ", "", "", "", "5", ""};
    }
    void linksRead()
    {
        QFETCH(QString, text);
        QFETCH(UserSocialLinks, links);
        QCOMPARE(UserSocialLinks::fromJsonString(text), links);
    }

    void presets_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("preset");   // -2: none
        QTest::newRow("written zero") << avatarPresetJson(0) << 0;
        QTest::newRow("fraction cut") << R"({"presetIndex": 7.9})" << 7;
        QTest::newRow("string") << R"({"presetIndex": " 12 "})" << 12;
        // A negative number inside a string comes back as it is, while a plain negative number
        // reads as none. Callers can therefore meet a negative index.
        QTest::newRow("negative string") << R"({"presetIndex": "-3"})" << -3;
        QTest::newRow("negative") << R"({"presetIndex": -1})" << -2;
        QTest::newRow("bool") << R"({"presetIndex": true})" << -2;
        QTest::newRow("absent") << R"({"other": 1})" << -2;
        QTest::newRow("blank") << "  " << -2;
        QTest::newRow("not an object") << "12" << -2;
    }
    void presets()
    {
        QFETCH(QString, text);
        QFETCH(int, preset);
        QCOMPARE(avatarPresetIndexFromJson(text).value_or(-2), preset);
        QCOMPARE(avatarPresetJson(12), QStringLiteral(R"({"presetIndex":12})"));
    }

    void atlasCells()
    {
        // Seven cells a row: 8 = 1 × 7 + 1. Numbers outside 0 to 48 go to the nearest end, so 60
        // lands in the last cell and -1 in the first.
        QCOMPARE(ProfileAvatarAtlas::cellOf(8), QPoint(1, 1));
        QCOMPARE(ProfileAvatarAtlas::cellOf(60), QPoint(6, 6));
        QCOMPARE(ProfileAvatarAtlas::cellOf(-1), QPoint(0, 0));
        // Diameter 100: margin 4.5, pitch 109; preset 8 is one pitch in each way, plus the margin.
        QCOMPARE(ProfileAvatarAtlas::atlasOffset(8, 100), QPointF(-113.5, -113.5));
    }

    void atlasAssetHas49DistinctCells()
    {
        // The variable has to name the source folder, or the image is not found and the path is
        // printed.
        const QString path = qEnvironmentVariable("ZYV_SOURCE_DIR") + QStringLiteral("/assets/avatars/zyv_avatar_atlas.png");
        QImage atlas(path);
        QVERIFY2(!atlas.isNull(), qPrintable(path));
        QCOMPARE(atlas.width(), atlas.height());
        QCOMPARE(atlas.width(), 1526);
        const int pitch = atlas.width() / 7;
        QSet<QRgb> corners;
        // The image is twice the layout checked above, with a pitch of 218 and a margin of 9, so
        // 21 pixels in is past the margin.
        for (int n = 0; n < 49; ++n)   // the background just inside each cell's margin
            corners.insert(atlas.pixel(n % 7 * pitch + pitch / 10, n / 7 * pitch + pitch / 10));
        // Two cells with the same background would make the set smaller.
        QCOMPARE(corners.size(), 49);
    }
};

ZYV_TEST_MAIN(TestProfileMetadata)
#include "tst_profile_metadata.moc"
