/*
 * Gives morphology codes fixed numeric ids and answers lookups by source system and code. The ids
 * are not written beside the codes: each system's compact text is expanded and sorted, then
 * numbered by counting up from a few anchors. The first lookup builds everything once in tables(),
 * as a list and as a hash over the same entries, and later ones read that shared, constant data.
 * Because ids come from sorted position, adding or removing a code moves the ids of the codes
 * after it, up to the next anchor.
 */
#include "models/pinned_morph_ids.h"

#include <QHash>

#include <algorithm>
#include <map>

namespace zyv {

namespace {

// The pinned codes, one list per source system: "prefix ending ending ...; code; ...", where a
// prefix followed by endings stands for the prefix joined to each ending.
const char* const kOtCodes =
    "AAa bsa bsc bsd fpa fpd fsa fsd mpa mpc mpd; AAc bda bdc bsa bsc bsd fda fsa mpa; "
    "AAo bsd fpd fsa fsd mpd; AC; AD; "
    "ANc bda bdc bpc bsa bsc bsd fpa fpc fpd fsa fsc fsd mpa mpc mpd msa msc; ANg bsa bsd mpa mpd; "
    "ANp l m t; APi; APp 1bp 1bs 2mp 2ms 3fp 3fs 3mp 3ms; AR; ARd; "
    "ASp 1bp 1bs 2mp 2ms 3fp 3fs 3mp 3ms; ATa; ATi; ATj; ATm; ATn; ATr; AVH p3fs p3mp p3ms rmsa; "
    "AVM cc i3fs i3ms p2ms p3mp p3ms rfsa rmpa rmsa u3mp; AVP i3mp i3ms j3mp p3mp p3ms; "
    "AVQ p2ms p3fs p3mp p3ms rfpa rfsa rmpa rmsa; AVa cc p3ms v2mp v2ms; AVe cc i3ms p3mp p3ms rmsa; "
    "AVh cc i1cp i1cs i2mp i2ms i3fs i3mp i3ms p1cp p1cs p2ms p3fs p3mp p3ms rfpa rfsa rfsc rmpa rmsa u2ms u3fs u3mp v2mp v2ms; "
    "AVi p3fp p3fs; "
    "AVp cc i1cp i1cs i2mp i3mp i3ms j3mp j3ms p1cs p2ms p3mp p3ms rfpd rfsa rmpa rmsa rmsc u2ms u3mp u3ms v2mp v2ms; "
    "AVq cc i1cp i1cs i2mp i2ms i3fp i3fs i3mp i3ms p1cp p1cs p2mp p2ms p3fp p3fs p3mp p3ms rfpa rfsa rfsd rmpa rmpc rmpd rmsa u1cs u2mp u2ms u3fs u3mp u3ms v2fs v2mp v2ms; "
    "AVu cc i2mp i2ms i3fs i3mp i3ms p2mp p2ms p3fs p3mp p3ms rfsa rmpa rmsa u3mp; AVv i3mp; "
    "HAa bsa fpa fpc fsa fsc mpa mpc msa msc; "
    "HAc bda bdc bpa bpc bsa bsc fda fdc fpa fpc fsa fsc mpa mpc msa msc; "
    "HAo bsa fpa fsa fsc mpa msa; HC; HD; "
    "HNc bda bdc bpa bpc bsa bsc fda fdc fpa fpc fsa fsc mda mdc mpa mpc msa msc; "
    "HNg bpa bsa fpa fsa fsc mpa mpc msa msc; HNp f l m t; HNt bsa fpa fpc fsa fsc mpa mpc msa msc; "
    "HPi; HPp 1bp 1bs 2fp 2fs 2mp 2ms 3fp 3fs 3mp 3ms; HR; HRd; HSd; HSh; HSn; "
    "HSp 1bp 1bs 1fp 1fs 1mp 1ms 2fp 2fs 2mp 2ms 3fp 3fs 3mp 3ms; HTc; HTd; HTi; HTj; HTm; HTn; HTo; "
    "HTr; HVD p3ms q3cp q3ms; "
    "HVH aa cc i1cs i2mp i2ms i3fp i3fs i3mp i3ms j3fs p1cp p1cs p2fs p2ms p3cp p3fs p3ms q2mp q2ms q3cp q3fs q3ms sfpa sfpc sfsa smpa smpc smsa smsc u1cp u3fs u3mp u3ms v2mp v2ms w2fs w3fs w3mp w3ms; "
    "HVN aa c1cp c1cs cc i1cp i1cs i2fp i2fs i2mp i2ms i3fp i3fs i3mp i3ms j2fs j2mp j2ms j3fs j3mp j3ms p1cp p1cs p2fs p2mp p2ms p3cp p3fs p3ms q1cp q1cs q2fs q2mp q2ms q3cp q3fs q3ms rfpa rfpc rfsa rfsc rmpa rmpc rmsa rmsc u1cp u1cs u2mp u3fs u3mp u3ms v2fs v2mp v2ms w1cs w2fs w2mp w2ms w3fp w3fs w3mp w3ms; "
    "HVP aa cc i2mp i3fp i3fs i3mp i3ms p1cp p1cs p2fs p2mp p2ms p3cp p3fs p3ms q3cp q3ms rmpa sfpa sfpc sfsa sfsc smpa smpc smsa smsc u2fs w3mp w3ms; "
    "HVc i2ms p1cs rmsa; "
    "HVh aa c1cp c1cs cc i1cp i1cs i2fs i2mp i2ms i3fp i3fs i3mp i3ms j1cs j2mp j2ms j3fs j3mp j3ms p1cp p1cs p2fs p2mp p2ms p3cp p3fs p3ms q1cp q1cs q2fp q2fs q2mp q2ms q3cp q3fs q3ms rfpa rfsa rfsc rmpa rmpc rmsa rmsc u1cp u1cs u2fs u2mp u2ms u3fs u3mp u3ms v2fp v2fs v2mp v2ms w1cp w1cs w2fs w2mp w2ms w3fp w3fs w3mp w3ms; "
    "HVp aa c1cp c1cs cc i1cp i1cs i2fp i2fs i2mp i2ms i3fp i3fs i3mp i3ms j2fs j2mp j2ms j3fs j3mp j3ms p1cp p1cs p2fp p2fs p2mp p2ms p3cp p3fs p3ms q1cp q1cs q2fs q2mp q2ms q3cp q3fs q3ms rfpa rfpc rfsa rfsc rmpa rmpc rmsa rmsc u1cp u1cs u2fs u2mp u2ms u3fp u3fs u3mp u3ms v2fp v2fs v2mp v2ms w1cp w1cs w2fp w2fs w2mp w2ms w3fp w3fs w3mp w3ms; "
    "HVq aa c1cp c1cs cc i1cp i1cs i2fp i2fs i2mp i2ms i3fp i3fs i3mp i3ms j1cp j1cs j2fp j2fs j2mp j2ms j3fp j3fs j3mp j3ms p1cp p1cs p2fp p2fs p2mp p2ms p3cp p3fs p3ms q1cp q1cs q2fp q2fs q2mp q2ms q3cp q3fs q3ms rfpa rfpc rfsa rfsc rmpa rmpc rmsa rmsc sfpa sfpc sfsa sfsc smpa smpc smsa smsc u1cp u1cs u2mp u2ms u3fp u3fs u3mp u3ms v2fp v2fs v2mp v2ms w1cp w1cs w2fp w2fs w2mp w2ms w3fp w3fs w3mp w3ms; "
    "HVt c1cp c1cs cc i1cp i1cs i2fs i2mp i2ms i3fp i3fs i3mp i3ms j2mp j2ms j3ms p1cp p1cs p2fs p2ms p3cp p3fs p3ms q1cs q2fs q2mp q2ms q3cp q3fs q3ms rfpa rfsa rfsc rmpa rmpc rmsa rmsc u1cp u1cs u2fs u3fs u3mp u3ms v2fp v2fs v2mp v2ms w1cp w1cs w2ms w3fp w3fs w3mp w3ms; "
    "HVu cc p3cp p3fs; "
    "HVv cc q1cs q2mp q2ms q3cp q3ms rmpa rmsa u1cp u1cs u3mp u3ms v2fs v2mp w1cs w3fp w3fs w3mp w3ms; "
    "Hc; ";

// Endings are joined without a separator, so a prefix carries its own dash: "G:V-AAM- 2S-ARAM"
// gives "G:V-AAM-2S-ARAM". A code that stands both alone and with endings needs two items, as in
// "G:ADV; G:ADV- C", since an item with endings does not yield its bare prefix. The order of items
// has no effect, as the codes are sorted after expansion.
const char* const kNtCodes =
    "G:A- APF APM APN ASF ASM ASN DPF DPM DPN DSF DSM DSN GPF GPM GPN GSF GSM GSN NPF NPM NPN NSF NSM NSN NUI VPF VPM VPN VSF VSM VSN; "
    "G:A-APF- C; G:A-APM- C L LG; G:A-APN- C; G:A-ASF- C L LG PG; G:A-ASM- C L LG N PG S T; "
    "G:A-ASN- C LG N S; G:A-DPF- C; G:A-DPM- C PG; G:A-DPN- LG; G:A-DSF- C LG S T; G:A-DSM- C PG; "
    "G:A-DSN- C LG; G:A-GPF- L; G:A-GPM- C L LG PG S T; G:A-GPN- C L; G:A-GSF- C LG P PG S; "
    "G:A-GSM- C LG PG S T; G:A-NPF- C S; G:A-NPM- C LG PG; G:A-NPN- C L S; G:A-NSF- C LG S; "
    "G:A-NSM- C L LG PG S T; G:A-NSN- C; G:A-VPM- C LG PG; G:A-VSM- LG; G:ADV; G:ADV- C I N T; "
    "G:C- APM DPM DPN GPM; G:COND; G:CONJ; G:CONJ- N; "
    "G:D- APF APM APN ASF ASM ASN DPF DPM DPN DSF DSM DSN GPF GPM GPN GSF GSM GSN NPF NPM NPN NSF NSM NSN; "
    "G:F- 1APM 1ASM 1DPM 1DSM 1GPM 1GSM 2APF 2APM 2APN 2ASM 2DPF 2DPM 2DSM 2GPM 2GSM 3APF 3APM 3ASF 3ASM 3DPM 3DSF 3DSM 3GPF 3GPM 3GPN 3GSF 3GSM 3GSN 3NSM; "
    "G:I- APF APM APN ASF ASM ASN DPM DSF DSM DSN GPM GPN GSF GSM GSN NPF NPM NPN NSF NSM NSN; "
    "G:INJ; G:INJ- HEB; G:K- APM APN ASF ASM ASN DSM DSN GPM GSN NPF NPM NPN NSF NSM NSN; "
    "G:N- APF APM APN ASF ASM ASN DPF DPM DPN DSF DSM DSN GPF GPM GPN GSF GSM GSN NPF NPM NPN NSF NSM NSN VPF VPM VPN VSF VSM VSN; "
    "G:N-APF- C L; G:N-APM- L LG P PG T; G:N-APN- L; G:N-ASF- L P T; G:N-ASM- L LG P PG T; "
    "G:N-ASN- HEB L; G:N-DPF- L; G:N-DPM- C L LG PG T; G:N-DPN- L; G:N-DSF- L LG P PG T; "
    "G:N-DSM- C L LG P PG T; G:N-DSN- L; G:N-GPF- L LG; G:N-GPM- L LG PG T; G:N-GPN- L; "
    "G:N-GSF- L LG P T; G:N-GSM- L LG P PG T; G:N-GSN- HEB L; G:N-NPM- C L LG PG T; G:N-NPN- L T; "
    "G:N-NSF- L LG P T; G:N-NSM- ARAM L LG P PG T; G:N-NSN- L LI T; G:N-VPM- LG PG T; "
    "G:N-VSF- ARAM L P; G:N-VSM- ARAM L P T; "
    "G:P- 1AP 1AS 1DP 1DS 1GP 1GS 1NP 1NS 2AP 2AS 2DP 2DS 2GP 2GS 2NP 2NS APF APM APN ASF ASM ASN DPF DPM DPN DSF DSM DSN GPF GPM GPN GSF GSM GSN NPM NPN NSF NSM NSN; "
    "G:PREP; G:PRT; G:PRT- ARAM I N; G:Q- APF APM APN ASF ASN DSN GPF NPF NPM NSM NSN; "
    "G:R- APF APM APN ASF ASM ASN DPF DPM DPN DSF DSM DSN GPF GPM GPN GSF GSM GSN NPF NPM NPN NSF NSM NSN; "
    "G:S- 1PASF 1PASN 1PDPF 1PDPM 1PGPF 1PGSF 1PNPM 1PNSF 1SAPF 1SAPM 1SAPN 1SASF 1SASM 1SASN 1SDPN 1SDSF 1SDSM 1SDSN 1SGPN 1SGSF 1SGSN 1SNPM 1SNPN 1SNSF 1SNSM 1SNSN 2SAPM 2SAPN 2SASF 2SASN 2SDSF 2SDSM 2SDSN 2SGSF 2SNPM 2SNPN 2SNSM 2SNSN; "
    "G:T- APF APM APN ASF ASM ASN DPF DPM DPN DSF DSM DSN GPF GPM GPN GSF GSM GSN NPF NPM NPN NSF NSM NSN VPF VPM VPN VSF VSM VSN; "
    "G:V-2AAI- 1P 1S 2P 2S 3P 3S; G:V-2AAM- 2P 2S 3P 3S; "
    "G:V- 2AAN 2ADN 2AMN 2AON 2APN 2PAN 2RAN AAN ADN AMN AON APN FAN FDN PAN PEN PMN PNN PPN RAN RNN RPN; "
    "G:V-2AAO- 3P 3S; "
    "G:V-2AAP- APF APM ASF ASM ASN DPF DPM DSF DSM GPM GSF GSM GSN NPF NPM NPN NSF NSM NSN; "
    "G:V-2AAS- 1P 1S 2P 2S 3P 3S; G:V-2ADI- 1S 2P 2S 3P 3S; G:V-2ADM- 2S 3S; G:V-2ADO- 1S 3S; "
    "G:V-2ADP- APM APN ASF ASM ASN DPM DPN GPF GPM GPN GSF GSM GSN NPF NPM NSM; "
    "G:V-2ADS- 1P 1S 2P 3P 3S; G:V-2AMI- 1P 1S 2P 2S 3P 3S; G:V-2AMM- 2P 2S; G:V-2AMP- GSM NPM NSM; "
    "G:V-2AMS- 1P 1S 2S 3P 3S; G:V-2AOI- 1P 1S 2P 3P 3S; G:V-2AOM- 2P; G:V-2AOS- 2P; "
    "G:V-2API- 1P 1S 2P 2S 3P 3S; G:V-2APM- 2P 2S 3S; G:V-2APP- ASM DSN GPM NPF NPM NSF NSM NSN; "
    "G:V-2APS- 1P 2P 2S 3P 3S; G:V-2FAI- 1S 3S; G:V-2FDI- 2S; G:V-2FMI- 3S; G:V-2FOI- 1S 3P 3S; "
    "G:V-2FPI- 1P 2P 2S 3P 3S; G:V-2LAI- 1S 2P 2S 3P 3S; G:V-2PAI- 2S; G:V-2RAI- 1P 1S 2P 2S 3P 3S; "
    "G:V-2RAP- APM APN ASF ASM ASN DSN GPN NPF NPM NSF NSM NSN; G:V-2RPP- APF ASM ASN GSF NSM; "
    "G:V-AAI- 1P 1S 2P 2S 2S-ARAM 3P 3S; G:V-AAM- 2P 2S 2S-ARAM 3P 3S; G:V-AAO- 3P 3S; "
    "G:V-AAP- APM APN ASF ASM ASN DPM DPN DSM GPM GSM NPF NPM NSF NSM NSN; "
    "G:V-AAS- 1P 1S 2P 2S 3P 3S; G:V-ADI- 1P 1S 2P 2S 3P 3S; G:V-ADM- 2P 2S 3P 3S; G:V-ADO- 1S; "
    "G:V-ADP- APM ASM DPM GSF NPM NSF NSM; G:V-ADS- 1P 1S 2P 2S 3P 3S; G:V-AMI- 1P 1S 2P 2S 3P 3S; "
    "G:V-AMM- 2P 2S 3S; G:V-AMP- APM DPM GPM GSM NPM NSF NSM; G:V-AMS- 1P 1S 2P 2S 3P 3S; "
    "G:V-ANI- 3P 3S; G:V-ANP- NSM NSN; G:V-AOI- 1P 1S 2P 2P-ATT 3P 3S; G:V-AOM- 2P 2S 3S; "
    "G:V-AOO- 3S; G:V-AOP- APM DSM GPM GPN GSM NPF NPM NSF NSM NSN; G:V-AOS- 1P 1S 2P 2S 3P 3S; "
    "G:V-API- 1P 1S 2P 2S 3P 3S; G:V-APM- 2P 2S 3P 3S; G:V-APO- 3S; "
    "G:V-APP- APM APN ASF ASM ASN DPN DSF DSM GPF GPM GPN GSF GSM GSN NPM NPN NSF NSM NSN; "
    "G:V-APS- 1P 1S 2P 2S 3P 3S; G:V-FAI- 1P 1S 2P 2S 3P 3S; G:V-FAP- APN NPM NSM; "
    "G:V-FDI- 1P 1S 2P 2S 3P 3S; G:V-FDP- ASN; G:V-FMI- 1S 2P 2S 3P 3S; G:V-FNI- 3P 3S; "
    "G:V-FOI- 1S 3P 3S; G:V-FPI- 1P 1S 2P 2S 3P 3S; G:V-FPP- GPN; G:V-IAI- 1P 1S 2P 2S 3P 3S; "
    "G:V-IDI- 3P; G:V-IEI- 3S; G:V-IMI- 1P 1S 2P 2S 3P 3S; G:V-INI- 1P 1S 2P 2S 3P 3S; "
    "G:V-IPI- 1P 1S 2P 3P 3S; G:V-LAI- 2P 3P 3S; G:V-LDI- 3S; G:V-LMI- 3P; G:V-LPI- 3S; "
    "G:V-PAI- 1P 1S 2P 2S 3P 3S; G:V-PAM- 2P 2S 3P 3S; G:V-PAO- 2P 3P 3S; "
    "G:V-PAP- APF APM APN ASF ASM ASN DPF DPM DPN DSF DSM DSN GPF GPM GPN GSF GSM GSN NPF NPM NPN NSF NSM NSN VPM VSF VSM; "
    "G:V-PAS- 1P 1S 2P 2S 3P 3S; G:V-PDP- NPM; G:V-PEI- 2P 3P 3S; G:V-PEM- 2P; "
    "G:V-PEP- ASM DPM GPN GSM NPF NPM NSF; G:V-PMI- 1P 1S 2P 2S 3P 3S; G:V-PMM- 2P 2S 3P 3S; "
    "G:V-PMP- APF APM APN ASF ASM ASN DPM DSF DSM GPF GPM GPN GSF GSM GSN NPF NPM NSF NSM NSN; "
    "G:V-PMS- 1P 1S 2S 3S; G:V-PNI- 1P 1S 2P 2S 3P 3S; G:V-PNM- 2P 2S 3P 3S; G:V-PNO- 1S 3P 3S; "
    "G:V-PNP- APF APM APN ASF ASM ASN DPF DPM DPN DSF DSM DSN GPF GPM GPN GSF GSM GSN NPF NPM NPN NSF NSM NSN VPM VSM; "
    "G:V-PNS- 1P 1S 2P 2S 3P 3S; G:V-POP- NPM; G:V-PPI- 1P 1S 2P 2S 3P 3S; G:V-PPM- 2P 2S 3P 3S; "
    "G:V-PPP- APF APM APN ASF ASM ASN DPM DPN DSF DSM DSN GPM GPN GSF GSM GSN NPF NPM NPN NSF NSM NSN; "
    "G:V-PPS- 1P 1S 2P 3P 3S; G:V-RAI- 1P 1S 2P 2S 3P 3S; G:V-RAM- 2P; "
    "G:V-RAP- APM APN ASF ASM DPM DSM DSN GPM GPN GSF GSM NPM NPN NSF NSM NSN; G:V-RAS- 1P 1S 2P 2S; "
    "G:V-RDI- 3S; G:V-REP- NSF VSF; G:V-RMI- 1S 2P 2S 3S; G:V-RMM- 2P 2S; "
    "G:V-RMP- APM ASM DPM GPM GSF NPM NSM; G:V-RNI- 1P 1S 3S; G:V-RNP- APM ASF DPF NPM NSM; "
    "G:V-RPI- 1P 1S 2P 2S 3P 3S; G:V-RPM- 2S; "
    "G:V-RPP- APF APM APN ASF ASM ASN DPM DPN DSF DSM DSN GPF GPM GPN GSF GSM GSN NPF NPM NPN NSF NSM NSN VPM VSF VSM; "
    "G:X- APF APM APN ASF ASM ASN DPM DSF DSM DSN GPF GPM GPN GSF GSM GSN NPF NPM NPN NSF NSM NSN; ";

// The ids stated outright; the codes between two of them count up by one from the first.
const std::map<QString, int> kOtAnchors = {
    {QStringLiteral("AAabsa"), 1}, {QStringLiteral("HVqp3ms"), 2885}, {QStringLiteral("Hc"), 3071}};
// Each key has to match an expanded code letter for letter, otherwise it is not met and the count
// runs on past it. G:A-APF comes first in sorted order, so no code of this system is numbered
// before an anchor applies.
const std::map<QString, int> kNtAnchors = {{QStringLiteral("G:A-APF"), 3377},
                                           {QStringLiteral("G:N-NSN-LI"), 3698},
                                           {QStringLiteral("G:V-PAI-3S"), 4260},
                                           {QStringLiteral("G:X-NSN"), 4543}};

// Turns one packed list into single codes: items are cut at semicolons, then each at blanks, and
// the first part is the prefix. "AC; ANp l m t" becomes AC, ANpl, ANpm, ANpt.
std::vector<QString> expandCodes(const char* text)
{
    std::vector<QString> out;
    for (const QString& item : QString::fromLatin1(text).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // The text ends in "; ", which leaves a last item of one blank. SkipEmptyParts above keeps
        // that item, and this test stops front() from being called on an empty list.
        if (parts.isEmpty())
            continue;
        // A part on its own is a whole code, such as HC. With endings after it the prefix alone is
        // not a code, so ANp is not added.
        if (parts.size() == 1)
            out.push_back(parts.front());
        for (qsizetype i = 1; i < parts.size(); ++i)
            out.push_back(parts.front() + parts.at(i));
    }
    // Byte order: the codes are ASCII, so UTF-16 order is byte order.
    std::sort(out.begin(), out.end());
    return out;
}

// Numbers one system's codes and adds them to out behind what is already there. For OT_WORD,
// AAabsa is anchored at 1, so AAabsc gets 2, AAabsd 3 and AAafpa 4.
void appendSystem(std::vector<PinnedMorphCode>& out, const QString& system, const char* text,
                  const std::map<QString, int>& anchors)
{
    // Starts over for each system and counts from 0 until an anchor is met, so a new code that
    // sorts before the first anchor would be numbered from 0.
    int next = 0;
    for (const QString& code : expandCodes(text)) {
        // An anchor replaces the running count. Hc gets 3071 however many codes stand between
        // HVqp3ms and it, so changes among those do not move it, and the jump can leave ids that
        // no listed code has.
        if (auto it = anchors.find(code); it != anchors.end())
            next = it->second;
        out.push_back({system, code, next});
        // Counted after use, so the code following an anchor gets the anchor's id plus one:
        // G:A-APF is 3377 and G:A-APF-C, next in order, is 3378.
        ++next;
    }
}

// codes keeps the numbering order, OT before NT; byKey finds the id for "system|code" without a
// scan. Both are filled together and not changed afterwards.
struct Tables {
    std::vector<PinnedMorphCode> codes;
    QHash<QString, int> byKey;
};

// One shared instance, built on the first call. C++ makes other threads that arrive meanwhile wait
// until it is complete, so readers of the constant data need no lock.
const Tables& tables()
{
    static const Tables t = [] {
        Tables t;
        appendSystem(t.codes, QStringLiteral("OT_WORD"), kOtCodes, kOtAnchors);
        appendSystem(t.codes, QStringLiteral("NT_WORD"), kNtCodes, kNtAnchors);
        // The system is part of the key, so equal codes in two systems would stay apart. insert
        // replaces an earlier id under the same key, so a code listed twice would be found by its
        // last one.
        for (const auto& c : t.codes)
            t.byKey.insert(c.sourceSystem + QLatin1Char('|') + c.code, c.id);
        return t;
    }();
    return t;
}

} // namespace

// The reference points into the shared tables, so callers may hold on to it; within one system the
// entries stand in sorted code order.
const std::vector<PinnedMorphCode>& pinnedMorphCodes()
{
    return tables().codes;
}

// Takes the key in the joined form built in tables(), for example "OT_WORD|AAabsa", which gives 1.
// The match is exact, so other letter case, a stray blank or an unlisted code gives none.
std::optional<int> pinnedMorphIdForKey(QStringView sourceKey)
{
    const auto& byKey = tables().byKey;
    // The hash is keyed by QString, so the view is copied into one for the search.
    auto it = byKey.constFind(sourceKey.toString());
    if (it == byKey.constEnd())
        return std::nullopt;
    return it.value();
}

// Joins the two parts with the same separator as the keys in tables(); the two places have to
// change together.
std::optional<int> pinnedMorphId(QStringView sourceSystem, QStringView code)
{
    return pinnedMorphIdForKey(QString(sourceSystem.toString() + QLatin1Char('|') + code.toString()));
}

// Tests two closed ranges, so an id lying between them gives false. No table is consulted, so true
// does not mean that a code with this id exists; pinnedMorphCodes() has to answer that.
bool isInPinnedMorphIdRange(int id)
{
    return (id >= kFirstPinnedOtMorphId && id <= kLastPinnedOtMorphId)
        || (id >= kFirstPinnedNtMorphId && id <= kLastPinnedMorphId);
}

} // namespace zyv
