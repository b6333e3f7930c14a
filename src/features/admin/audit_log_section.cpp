/*
 * Shows audit records in a scrolling list, filtered by a text field and a domain menu. Enter, the
 * Search button, a domain choice and Clear all end in refresh(), which requests records for the
 * current filter and then shows a list, an empty line or an error with a retry. Requests can
 * overlap, so m_generation numbers them and a result may change the panel only while its number is
 * still the newest.
 */
#include "features/admin/audit_log_section.h"

#include "core/admin/admin_content_patch_repository.h"
#include "platform/async/spawn.h"
#include "platform/errors/user_facing_error.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/themed_icon.h"
#include "ui/app_theme.h"
#include "features/admin/admin_service_lookup.h"
#include "ui/service_container.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <set>

namespace zyv {

namespace {

constexpr int kAuditListMaxHeight = 520;

} // namespace

// Empty ids are skipped rather than leaving a gap: with target "t1", no patch and batch "b2" the
// first line ends in "t1 - b2". The actor line is present even when the summary is empty, so the
// result has two or three lines before wrapping.
QString auditRecordSubtitle(const AdminAuditRecord& record)
{
    QStringList first{labelForId(toWireId(record.domain))};
    for (const QString* part : {&record.targetId, &record.patchId, &record.publishBatchId})
        if (!part->isEmpty())
            first << *part;
    QStringList lines{first.join(QStringLiteral(" - ")),
                      QStringLiteral("Actor ") + record.actorUserId + QStringLiteral(" - ") + dateTimeLabel(record.timestamp)};
    if (!record.summary.isEmpty())
        lines << record.summary;
    return lines.join(QLatin1Char('\n'));
}

AuditLogSection::AuditLogSection(ServiceContainer& services, QWidget* parent)
    : AdminRefreshablePanel(QStringLiteral("admin.auditLog"), QStringLiteral("manage_search"), QStringLiteral("Audit Log"),
                            QStringLiteral("Refresh audit log"), parent),
      m_services(services)
{
    body()->addWidget(new AdminNotice(QStringLiteral("Search recent shared Admin audit records across content patches, "
                                                     "source edits, rollback actions, and user-support repairs.")));
    auto* controls = new QWidget;
    auto* flow = new FlowLayout(controls, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);

    auto* searchBox = new QWidget(controls);
    auto* searchColumn = new QVBoxLayout(searchBox);
    searchColumn->setContentsMargins(0, 0, 0, 0);
    searchColumn->setSpacing(2);
    searchColumn->addWidget(adminEmptyLine(QStringLiteral("Search audit"), searchBox));
    auto* searchRow = new QHBoxLayout;
    auto* searchIcon = new QLabel(searchBox);
    setThemedIcon(searchIcon, QStringLiteral("search"), 20);
    searchRow->addWidget(searchIcon);
    m_search = new QLineEdit(searchBox);
    m_search->setObjectName(QStringLiteral("admin.audit.search"));
    m_search->setAccessibleName(QStringLiteral("Search audit"));
    m_search->setPlaceholderText(QStringLiteral("Actor, action, patch, target, summary"));
    m_search->setFixedWidth(280 - 28);
    searchRow->addWidget(m_search);
    searchColumn->addLayout(searchRow);
    flow->addWidget(searchBox);

    auto* domainBox = new QWidget(controls);
    auto* domainColumn = new QVBoxLayout(domainBox);
    domainColumn->setContentsMargins(0, 0, 0, 0);
    domainColumn->setSpacing(2);
    domainColumn->addWidget(adminEmptyLine(QStringLiteral("Domain"), domainBox));
    m_domainMenu = new QComboBox(domainBox);
    m_domainMenu->setObjectName(QStringLiteral("admin.audit.domain"));
    m_domainMenu->setAccessibleName(QStringLiteral("Domain"));
    m_domainMenu->setFixedWidth(230);
    m_domainMenu->addItem(QStringLiteral("All domains"));
    // The enum value travels as item data, so the menu's order and labels can change without
    // touching setDomain(). The "All domains" entry before the loop has no data and must stay at
    // index 0, which setDomain() selects when there is no domain.
    for (const AdminContentDomain domain : adminContentDomains())
        m_domainMenu->addItem(labelForId(toWireId(domain)), static_cast<int>(domain));
    domainColumn->addWidget(m_domainMenu);
    flow->addWidget(domainBox);

    auto* search = new AppButton(QStringLiteral("Search"), QStringLiteral("search"), AppButton::Style::filled, controls);
    search->setObjectName(QStringLiteral("admin.audit.searchButton"));
    flow->addWidget(search);
    auto* clearButton = new AppButton(QStringLiteral("Clear"), QStringLiteral("clear"), AppButton::Style::text, controls);
    clearButton->setObjectName(QStringLiteral("admin.audit.clear"));
    flow->addWidget(clearButton);
    body()->addWidget(controls);

    connect(m_search, &QLineEdit::returnPressed, this, [this] { refresh(); });
    connect(search, &QPushButton::clicked, this, [this] { refresh(); });
    connect(clearButton, &QPushButton::clicked, this, [this] { clear(); });
    // activated fires for a choice by the user and not for setCurrentIndex(), so setDomain() can
    // move the menu without calling itself again. The entry without data gives an invalid
    // QVariant, which stands for no domain filter.
    connect(m_domainMenu, &QComboBox::activated, this, [this](int index) {
        const QVariant v = m_domainMenu->itemData(index);
        setDomain(v.isValid() ? std::optional(static_cast<AdminContentDomain>(v.toInt())) : std::nullopt);
    });
    // The first load comes last because refresh() reads the text of m_search, which must exist by
    // then. The class is final, so the virtual call made during construction reaches this class's
    // own refresh().
    refresh();
}

void AuditLogSection::setDomain(std::optional<AdminContentDomain> domain)
{
    m_domain = domain;
    m_domainMenu->setCurrentIndex(domain ? m_domainMenu->findData(static_cast<int>(*domain)) : 0);
    refresh();
}

void AuditLogSection::clear()
{
    // The text has to be emptied before setDomain(), whose refresh() reads it; the other way round
    // the old text would be searched once more. Emptying the field starts no request itself, so
    // Clear sends just one.
    m_search->clear();
    setDomain(std::nullopt);
}

void AuditLogSection::refresh()
{
    // Taking a new number makes any running request stale. If search 4 is still waiting when
    // search 5 starts, the answer to 4 finds m_generation at 5 and is dropped, whichever of the
    // two arrives first. isLoading() stays true until the result of 5 is stored.
    const int generation = ++m_generation;
    // The last list stays until the new one arrives; after a failure the loading line shows.
    if (!m_records)
        showState(adminLoadingMessage());
    auto repository = adminService<AdminContentPatchRepository>(m_services);
    // Everything the coroutine needs is passed as a parameter, because parameters live in its
    // frame while captures would vanish with the temporary lambda. The shared pointer keeps the
    // repository alive during the request, and domain and text are fixed at the start, so later
    // typing does not alter a running search.
    spawn([](QPointer<AuditLogSection> self, std::shared_ptr<AdminContentPatchRepository> repository,
             std::optional<AdminContentDomain> domain, QString query, int generation) -> QCoro::Task<> {
        std::optional<std::vector<AdminAuditRecord>> records;
        QString failure;
        try {
            // Thrown inside the try so that a missing repository takes the same path as a failed
            // request and ends in the error message with its retry.
            if (!repository)
                throw UserFacingError(QStringLiteral("The audit log is not available."));
            records = co_await repository->listAuditRecords(domain, kAuditLimit, query);
        } catch (const std::exception& e) {
            failure = errorText(e);
        }
        if (!self || generation != self->m_generation)
            co_return;   // gone, or overtaken by a newer search
        // After a failure this stores an empty optional, so records() reports none and the next
        // refresh() shows the loading line instead of keeping the error on screen.
        self->m_records = records;
        // Set before loaded() is emitted, so a listener that asks isLoading() gets false.
        self->m_shownGeneration = generation;
        if (!records)
            self->showState(new AdminErrorMessage(failure, [self] {
                if (self)
                    self->refresh();
            }));
        else if (records->empty())
            self->showState(adminEmptyLine(QStringLiteral("No audit records match.")));
        else
            self->showState(self->buildRecords(*records));
        emit self->loaded();
    }(this, std::move(repository), m_domain, m_search->text(), generation),
          "admin audit log");
}

QWidget* AuditLogSection::buildRecords(const std::vector<AdminAuditRecord>& records)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // A set counts each domain once: three records from two domains show Records 3 and Domains 2.
    // Both numbers describe the loaded list, which is requested with a limit of kAuditLimit, and
    // not the whole log.
    std::set<AdminContentDomain> domains;
    for (const auto& record : records)
        domains.insert(record.domain);
    auto* chips = new QWidget(content);
    auto* chipRow = new FlowLayout(chips, 8, 8);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->addWidget(new AdminMetricChip(QStringLiteral("history"), QStringLiteral("Records"),
                                           QString::number(records.size()), chips));
    chipRow->addWidget(new AdminMetricChip(QStringLiteral("public"), QStringLiteral("Domains"),
                                           QString::number(domains.size()), chips));
    column->addWidget(chips);

    auto* scroll = new QScrollArea(content);
    scroll->setObjectName(QStringLiteral("admin.audit.list"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumHeight(kAuditListMaxHeight);
    // Covers the scroll area, its viewport and the list widget inside the viewport; if one of them
    // kept its own background it would hide that of the panel.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (size_t i = 0; i < records.size(); ++i) {
        // Dividers go only between records, so n records get n - 1 of them.
        if (i > 0)
            rows->addWidget(new AdminDivider(list));
        auto* tile = new QWidget(list);
        tile->setObjectName(QStringLiteral("admin.audit.record"));
        auto* row = new QHBoxLayout(tile);
        row->setContentsMargins(8, 6, 8, 6);
        auto* icon = new QLabel(tile);
        setThemedIcon(icon, QStringLiteral("history"), 22);
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto* title = adminPlainText(records[i].action, tile);
        title->setObjectName(QStringLiteral("admin.audit.action"));
        texts->addWidget(title);
        auto* subtitle = new AdminClampedText(auditRecordSubtitle(records[i]), 4, tile);
        subtitle->setObjectName(QStringLiteral("admin.audit.subtitle"));
        QFont small = subtitle->font();
        small.setPointSizeF(small.pointSizeF() * kSmallBodyScale);
        subtitle->setFont(small);
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);
        rows->addWidget(tile);
    }
    scroll->setWidget(list);
    column->addWidget(scroll);
    return content;
}

} // namespace zyv

#include "moc_audit_log_section.cpp"
