/*
 * Holds a parameter's definition records and puts them to use: frame layout, limit checks, partial
 * copies between parameters, and reading and writing the stored record forms. TParamRaw starts
 * with every record zeroed. SetParaFrame works from paraRaw.ParaType and ConvType, so those must
 * be set before it runs. The three record forms each list their fields once, and the same list
 * drives both the writer and the reader. Every stream method goes through StreamOperation, which
 * leaves the outcome in ErrorStatus. TParameter adds the buffer creation and MakeCopy, which
 * copies the definition field by field into a new, zeroed parameter.
 */
#include "parameters/Parameter.h"

#include "foundation/Guard.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace marevo {

namespace {

template <class T>
void Zero(T& record) {
    // Overwrites every byte of the record, padding included, as raw memory, so T must be a plain
    // record type without constructors or owned resources.
    std::memset(&record, 0, sizeof(T));
}

// Copies the text of a string field: the length and its characters, nothing past them.
template <std::size_t N>
void CopyStr(TStr<N>& to, const TStr<N>& from) {
    const std::string_view text = from.Raw();
    to.len = static_cast<std::uint8_t>(text.size());
    // Characters of to past the new length are left as they were; in MakeCopy the target was
    // zeroed by its constructor, so they stay zero.
    std::memcpy(to.chars, text.data(), text.size());
}

// Reports a stream operation: ErrorStatus is ParaFailed until the body completes.
template <class Body>
bool StreamOperation(TParaStatus& status, const TGuardSite& site, Body&& body) {
    // Set before the body runs, so a body that fails or raises leaves ParaFailed behind; only a
    // completed body reaches ParaOk.
    status = ParaFailed;
    if (!Guard(site, std::forward<Body>(body)))
        return false;
    status = ParaOk;
    return true;
}

} // namespace

// ---- TParamRaw --------------------------------------------------------------------------------

TParamRaw::TParamRaw() {
    // Only these records are zeroed; PosInProbe, the buffers, the flagged values and the strings
    // get their in-class initialisers or default construction.
    Zero(ParaGeneral);
    Zero(ParaScale);
    Zero(ParaSmooth);
    Zero(ParaText);
    Zero(paraRaw);
    Zero(ParaCalib);
    Zero(ParaFunction);
    Zero(ParaFormat);
    Zero(ParaFrame);
}

TParamRaw::~TParamRaw() = default;

std::string TParamRaw::GetParaStr() const {
    return ParaGeneral.OrigName.Get() + " / " + std::to_string(ParaGeneral.ParaNb);
}

TParaLink TParamRaw::Link() const {
    TParaLink link;
    // std::copy writes every ParaLink entry from the start of link, so TParaLink must hold at
    // least as many entries as ParaFunction.ParaLink.
    std::copy(std::begin(ParaFunction.ParaLink), std::end(ParaFunction.ParaLink), link.begin());
    return link;
}

void TParamRaw::SetParaFrame(std::int32_t index, std::int32_t ParaPtr) {
    const TParaType type = paraRaw.ParaType;
    // Only utility and raw channels are fields of the probe frame itself; the other types are not
    // marked as frame fields.
    ParaFrame.IsFrame = (type == Pt_Util || type == Pt_Raw) ? 1 : 0;
    // GPS and external values travel appended to the frame as 4-byte floats.
    if (type == Pt_Nmea || type == Pt_Ext)
        paraRaw.ConvType = ParaConvSingle;

    // Reset first, so types outside the list and conversions without a size get 0. Example: a
    // Pt_Nmea channel is forced to ParaConvSingle above and gets 4; a Pt_Tims channel with
    // ParaConvHDF7 gets 8.
    ParaFrame.SizeByte = 0;
    switch (type) {
    case Pt_Util:
    case Pt_Raw:
    case Pt_Nmea:
    case Pt_Tims:
    case Pt_Ext:
    case pt_Speed:
    case pt_WinchSpeed:
        switch (paraRaw.ConvType) {
        case ParaConvByte: ParaFrame.SizeByte = 1; break;
        case ParaConvWord: ParaFrame.SizeByte = 2; break;
        case ParaConvSingle: ParaFrame.SizeByte = 4; break;
        case ParaConvByte3: ParaFrame.SizeByte = 3; break;
        case ParaConvHDF4:
        case ParaConvHDF5:
        case ParaConvHDF6: ParaFrame.SizeByte = 6; break;
        case ParaConvHDF7: ParaFrame.SizeByte = 8; break;
        default: break; // none, and the two formats that never reach a frame
        }
        break;
    default: break;
    }
    // List position and frame position both take index; PtrInframe is the byte offset the decoder
    // reads from.
    ParaFrame.PosInList = index;
    ParaFrame.PosInFrame = index;
    ParaFrame.PtrInframe = ParaPtr;
}

// Texts, calibration, format, frame layout, buffers and values of this parameter are left as they
// were.
void TParamRaw::Assign(const TParamRaw& Source) {
    PosInProbe = Source.PosInProbe;
    ParaGeneral = Source.ParaGeneral;
    ParaScale = Source.ParaScale;
    ParaSmooth = Source.ParaSmooth;
    paraRaw = Source.paraRaw;
    ParaFunction = Source.ParaFunction;
}

// ParaGeneral, the parameter number included, is kept, so the target keeps its identity and takes
// only the probe's channel description.
void TParamRaw::AssignAcqui(const TParamRaw& Source) {
    PosInProbe = Source.PosInProbe;
    ParaCalib = Source.ParaCalib;
    paraRaw = Source.paraRaw;
}

void TParamRaw::AssignDisplay(const TParamRaw& Source) {
    ParaScale = Source.ParaScale;
    ParaSmooth = Source.ParaSmooth;
    ParaFormat = Source.ParaFormat;
}

// Pt_Util and every type not listed here count as recomputed, so the sorted-buffer stream methods
// raise for them.
bool TParamRaw::IsStoredType(TParaType type) {
    return type == Pt_Raw || type == Pt_Nmea || type == Pt_Tims || type == Pt_Ext ||
           type == pt_Speed || type == pt_WinchSpeed;
}

bool TParamRaw::InPhysicalLimits(double value) const {
    // NaN and infinities fail before the limits are looked at, whatever the type.
    if (!std::isfinite(value))
        return false;
    const long double lo = ParaGeneral.AbsoMin.ToLongDouble();
    const long double hi = ParaGeneral.AbsoMax.ToLongDouble();
    // A limit pair that is reversed or holds a NaN makes no range, so every finite value passes.
    // Example: AbsoMin 10, AbsoMax 0 accepts 500.
    if (!(lo <= hi))
        return true;
    switch (ParaType()) {
    // The time base is bounded below only: with AbsoMin 0 and AbsoMax 100, a value of 1e9 passes.
    case Pt_Tims: return value >= lo;
    case Pt_Raw:
    case Pt_Nmea:
    case Pt_Ext:
    case pt_Speed:
    case pt_WinchSpeed: return value >= lo && value <= hi;
    default: return true;
    }
}

TFlaggedValue TParamRaw::FlagOutsideLimits(TFlaggedValue fv) const {
    // An invalid value is returned unchanged; only valid values are checked. fv is a copy, so the
    // caller's value is untouched.
    if (fv.Valid() && !InPhysicalLimits(fv.value))
        fv.flag = 1;
    return fv;
}

// ---- Stream records ---------------------------------------------------------------------------
// Every record is read with its length checked: a file cut short fails the read instead of
// leaving the rest of the parameter silently as it was. Each stored form lists its fields once,
// in the order of the file, for both the writer and the reader, so the two cannot drift apart.

namespace {

// The whole parameter (Param.col).
template <class P, class Field> void ParaFields(P& p, Field&& field) {
    // The call order is the order of the bytes in the stream; moving a line changes the stored
    // layout for both the writer and the reader.
    field(p.ParaGeneral, "ParaGeneral");
    field(p.ParaText, "ParaText");
    field(p.ParaScale, "ParaScale");
    field(p.ParaSmooth, "ParaSmooth");
    field(p.paraRaw, "paraRaw");
    field(p.ParaCalib, "ParaCalib");
    field(p.ParaFunction, "ParaFunction");
}

// The display setup (configuration): number and texts, then the sizes of the display blocks,
// then the blocks themselves.
template <class P, class Field> void ParaDisplayHead(P& p, Field&& field) {
    // Of ParaGeneral, only the parameter number travels in the display record.
    field(p.ParaGeneral.ParaNb, "ParaNb");
    field(p.ParaText, "ParaText");
}
template <class P, class Block> void ParaDisplayBlocks(P& p, Block&& block) {
    // Each block comes with its own name and the name of its size field; the writer and the reader
    // walk this list twice, once for sizes and once for the blocks.
    block(p.ParaScale, "ParaScale", "ScaleSize");
    block(p.ParaSmooth, "ParaSmooth", "SmoothSize");
    block(p.ParaFormat, "ParaFormat", "FormatSize");
}

// The acquisition setup (the probe block of a cast).
template <class P, class Field> void ParaRawFields(P& p, Field&& field) {
    field(p.ParaGeneral.ParaNb, "ParaNb");
    field(p.paraRaw, "paraRaw");
    field(p.ParaCalib, "ParaCalib");
}

} // namespace

bool TParamRaw::WritePara(TStream& stream) const {
    // The method is const but still sets ErrorStatus, which is mutable.
    return StreamOperation(ErrorStatus, {"Error in ParamRaw.WritePara"}, [&] {
        TRecordWriter w(stream, "ParamRaw.WritePara: write error - ");
        ParaFields(*this, [&](const auto& value, std::string_view name) { w.Put(value, name); });
    });
}

bool TParamRaw::ReadPara(TStream& stream) {
    return StreamOperation(ErrorStatus, {"Error in ParamRaw.ReadPara"}, [&] {
        TRecordReader r(stream, "ParamRaw.ReadPara: read error - ");
        ParaFields(*this, [&](auto& value, std::string_view name) { r.Get(value, name); });
    });
}

bool TParamRaw::WriteParaDisplay(TStream& stream) const {
    return StreamOperation(ErrorStatus, {"Error in ParamRaw.WriteParaDisplay"}, [&] {
        TRecordWriter w(stream, "ParamRaw.WriteParaDisplay: write error - ");
        ParaDisplayHead(*this,
                        [&](const auto& value, std::string_view name) { w.Put(value, name); });
        // All three sizes (the sizeof of each block, as int32) go before any block, so a reader
        // can reject a file whose block layouts differ before it reads any block.
        ParaDisplayBlocks(*this, [&](const auto& block, std::string_view, std::string_view size) {
            w.Put<std::int32_t>(sizeof block, size);
        });
        ParaDisplayBlocks(*this, [&](const auto& block, std::string_view name, std::string_view) {
            w.Put(block, name);
        });
    });
}

bool TParamRaw::ReadParaDisplay(TStream& stream) {
    return StreamOperation(ErrorStatus, {"Error in ParamRaw.ReadParaDisplay"}, [&] {
        TRecordReader r(stream, "ParamRaw.ReadParaDisplay: read error - ");
        ParaDisplayHead(*this, [&](auto& value, std::string_view name) { r.Get(value, name); });
        // All sizes are read before any is judged, so a file cut short among them is a read
        // error of the size it lacks.
        bool sizesMatch = true;
        ParaDisplayBlocks(*this, [&](const auto& block, std::string_view, std::string_view size) {
            // The read comes first in the conjunction, so a mismatch already found does not
            // short-circuit the later reads.
            sizesMatch = r.Get<std::int32_t>(size) == static_cast<std::int32_t>(sizeof block) &&
                         sizesMatch;
        });
        // Raise ends the body, so no block is read and the method returns false with ErrorStatus
        // at ParaFailed.
        if (!sizesMatch)
            Raise("Paramraw.ReadParaRaw: Format error - Corrupted or old file");
        ParaDisplayBlocks(*this, [&](auto& block, std::string_view name, std::string_view) {
            r.Get(block, name);
        });
    });
}

bool TParamRaw::WriteParaRaw(TStream& stream) const {
    return StreamOperation(ErrorStatus, {"Error in ParamRaw.WriteParaRaw"}, [&] {
        TRecordWriter w(stream, "ParamRaw.WriteParaRaw: write error - ");
        ParaRawFields(*this,
                      [&](const auto& value, std::string_view name) { w.Put(value, name); });
    });
}

bool TParamRaw::ReadParaRaw(TStream& stream) {
    return StreamOperation(ErrorStatus, {"Error in ParamRaw.ReadParaRaw"}, [&] {
        TRecordReader r(stream, "ParamRaw.ReadParaRaw: read error - ");
        ParaRawFields(*this, [&](auto& value, std::string_view name) { r.Get(value, name); });
    });
}

bool TParamRaw::WriteSortedBuffer(TStream& stream) const {
    return StreamOperation(
        ErrorStatus, {"Error in ParamRaw.WriteSortedBuffer", "Writing sorted buffer"}, [&] {
            // The type is checked before the buffer, so a recomputed type fails even when it has a
            // buffer.
            if (!IsStoredType(paraRaw.ParaType))
                Raise("TParamSorted.WriteSortedBuffer: not a correct parameter type");
            if (!SortedBuffer)
                Raise("TParamSorted.WriteSortedBuffer: SortedBuffer=nil");
            if (!SortedBuffer->WriteArray(stream))
                Raise("TParamSorted.WriteSortedBuffer: write error");
        });
}

bool TParamRaw::ReadSortedBuffer(TStream& stream) {
    return StreamOperation(ErrorStatus, {"Error in ParamRaw.ReadSortedBuffer"}, [&] {
        if (!IsStoredType(paraRaw.ParaType))
            Raise("TParamSorted.ReadSortedBuffer: not a correct parameter type");
        // Unlike the writer, the reader creates a missing buffer instead of failing.
        if (!SortedBuffer)
            SortedBuffer = std::make_unique<TLinearArray>();
        if (!SortedBuffer->ReadArray(stream))
            Raise("TParamSorted.ReadSortedBuffer: read error");
    });
}

// ---- TParameter -------------------------------------------------------------------------------

TParameter::TParameter() { Zero(ParaInterpol); }

TParameter::~TParameter() = default;

void TParameter::CreateBuffers(int ringSize) {
    // Each call replaces all five buffers, so earlier contents are destroyed; the two rings get
    // ringSize slots and the three series start empty.
    InCyBuf = std::make_unique<TCyclicArray>(ringSize);
    RawInCyBuf = std::make_unique<TCyclicArray>(ringSize);
    PostLinBuf = std::make_unique<TLinearArray>();
    SortedBuffer = std::make_unique<TLinearArray>();
    SmoothBuffer = std::make_unique<TLinearArray>();
}

std::unique_ptr<TParameter> TParameter::MakeCopy() const {
    // On failure GuardOr returns the empty pointer given here, so callers must check for null.
    return GuardOr({"Error in TParameter.MakeCopy"}, std::unique_ptr<TParameter>(), [&] {
        auto copy = std::make_unique<TParameter>();
        TParameter& c = *copy;
        c.PosInProbe = PosInProbe;

        c.ParaInterpol.InterpolType = ParaInterpol.InterpolType;
        c.ParaInterpol.firstValue = ParaInterpol.firstValue;
        c.ParaInterpol.lastValue = ParaInterpol.lastValue;
        c.ParaInterpol.interval = ParaInterpol.interval;

        const TParaGeneral& g = ParaGeneral;
        TParaGeneral& cg = c.ParaGeneral;
        cg.ParaNb = g.ParaNb;
        // Calibration strings are copied one by one through CopyStr, for CalibCoefCount entries.
        for (int i = 0; i < CalibCoefCount; ++i)
            CopyStr(cg.CalibStr[i], g.CalibStr[i]);
        cg.AbsoMin = g.AbsoMin;
        cg.AbsoMax = g.AbsoMax;
        CopyStr(cg.IDStr, g.IDStr);
        CopyStr(cg.OrigName, g.OrigName);
        CopyStr(cg.OrigUnit, g.OrigUnit);
        cg.MainPara = g.MainPara;
        cg.Hidden = g.Hidden;
        cg.MinExt = g.MinExt;

        // The text record is copied in six slots, each with its string and its decimals.
        for (int i = 0; i < 6; ++i) {
            CopyStr(c.ParaText.ParaStr[i], ParaText.ParaStr[i]);
            c.ParaText.Decimal[i] = ParaText.Decimal[i];
        }

        // The whole PrbCross array is copied bytewise, whatever its length.
        std::memcpy(c.paraRaw.PrbCross, paraRaw.PrbCross, sizeof(paraRaw.PrbCross));
        c.paraRaw.ParaType = paraRaw.ParaType;
        c.paraRaw.ConvType = paraRaw.ConvType;
        c.paraRaw.CalibType = paraRaw.CalibType;

        const TParaScale& s = ParaScale;
        TParaScale& cs = c.ParaScale;
        cs.ScaleType = s.ScaleType;
        cs.CurMin = s.CurMin;
        cs.CurMax = s.CurMax;
        cs.TrackMin = s.TrackMin;
        cs.TrackStep = s.TrackStep;
        cs.LineType = s.LineType;
        cs.Color = s.Color;
        cs.ManualDlg = s.ManualDlg;
        cs.bReserve = s.bReserve;
        cs.AutoScale = s.AutoScale;
        cs.AutoMin = s.AutoMin;
        cs.AutoMax = s.AutoMax;
        cs.eReserve = s.eReserve;
        cs.AutoScroll = s.AutoScroll;
        cs.ScrollExt = s.ScrollExt;
        cs.EnableXAutoScale = s.EnableXAutoScale;

        const TParaCalib& k = ParaCalib;
        TParaCalib& ck = c.ParaCalib;
        // The calibration coefficients are copied as one block of bytes.
        std::memcpy(ck.calib, k.calib, sizeof(k.calib));
        ck.DateStandard = k.DateStandard;
        ck.DateSensor = k.DateSensor;
        CopyStr(ck.SensorType, k.SensorType);
        CopyStr(ck.SensorSN, k.SensorSN);
        ck.status = k.status;

        const TParaFunction& f = ParaFunction;
        TParaFunction& cf = c.ParaFunction;
        std::memcpy(cf.ParaLink, f.ParaLink, sizeof(f.ParaLink));
        cf.LinkNb = f.LinkNb;
        cf.CalibLink = f.CalibLink;
        cf.FunctionType = f.FunctionType;
        cf.FuncIndex = f.FuncIndex;

        const TParaSmooth& m = ParaSmooth;
        TParaSmooth& cm = c.ParaSmooth;
        cm.SmoothType = m.SmoothType;
        std::memcpy(cm.SmoothFloat, m.SmoothFloat, sizeof(m.SmoothFloat));
        std::memcpy(cm.SmoothInt, m.SmoothInt, sizeof(m.SmoothInt));
        cm.BlankPara = m.BlankPara;
        cm.BlankMin = m.BlankMin;
        cm.BlankMax = m.BlankMax;
        cm.ValidType = m.ValidType;
        cm.ValidMin = m.ValidMin;
        cm.ValidMax = m.ValidMax;
        // Fields not assigned above, and ParaFormat, ParaFrame and ParaInterpol's other members,
        // keep the constructor's zeros; buffers stay null and links unresolved.
        return copy;
    });
}

} // namespace marevo
