#pragma once

#include <QByteArray>
#include <QString>

namespace zyv::test {

// A small maps database built with the maps schema. Places: Jerusalem (H3389, located, dated),
// Jerusalem Temple, Bethlehem (H1035, undated), Oreb (a rock and hill), Nazareth (latitude and
// longitude only: no marker), Hidden Place (no timeline row); stations Ra and Rb at (100, 200)
// and (300, 400) joined by the route exodus_route; the route sea_route with a stored line;
// the region judah (a stored polygon) and the region pending_region ("pending:" geometry);
// the event crucifixion at Jerusalem; the event feast with a 'place' (Bethlehem, order 1) and a
// 'primary_place' (Jerusalem, order 2) relationship; the person david (H1732, years 1 to 33).
struct FixtureMapsOptions {
    QString schemaVersion = QStringLiteral("1");
    QString contentRevision = QStringLiteral("rev-1");
    bool fullText = true;
    bool descriptors = true;
};
void writeFixtureMapsDatabase(const QString& path, const FixtureMapsOptions& options = {});

// The asset metadata sidecar ("schema_version", "content_revision", "sourceRevision"; an empty
// source revision leaves that key out).
QByteArray fixtureMapsMetadata(const QString& schemaVersion = QStringLiteral("1"),
                               const QString& contentRevision = QStringLiteral("rev-1"),
                               const QString& sourceRevision = QStringLiteral("2025.02.01-r1"));

} // namespace zyv::test
