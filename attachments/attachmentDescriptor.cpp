/*
 * Holds the behaviour of the parts placed on a tooth: reset, copy, compare, XML reading and
 * writing, and the placement matrix. RotMatrix and TraMatrix give the pose; the shape state is
 * derived from that pose plus a scale and three turns, so it has to be rebuilt after the pose or
 * the Thickness changes. A read starts from defaults, fills the record, rebuilds the shape state
 * and resets again on failure. Brackets add their fields around the shared attachment reader and
 * writer, while labels have their own attribute set and share only the four placement children.
 */
#include "attachments/attachmentDescriptor.h"

#include "engine_types/io/xmlNode.h"

#include <cfloat>
#include <cmath>

using NUX::IO::XML::xmlElement;
using NUX::IO::XML::xmlNode;
using NUX::MESH::EDITING::editMeshNode;

namespace {

// One tolerance serves coordinates, the plane constant and unitless matrix entries alike.
constexpr float placementTolerance = 0.1f;

bool near(float a, float b)
{
    // A NaN on either side makes the comparison false, so a record holding one is unequal even to
    // itself. Closeness does not chain: 0 and 0.07 are near, 0.07 and 0.14 are near, but 0 and
    // 0.14 are not.
    return std::fabs(a - b) <= placementTolerance;
}

bool nearPoints(const std::vector<NUX::MATH::point3<float>>& a, const std::vector<NUX::MATH::point3<float>>& b)
{
    // The size test also keeps the loop from running past the end of b.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!near(a[i].x, b[i].x) || !near(a[i].y, b[i].y) || !near(a[i].z, b[i].z))
            return false;
    return true;
}

bool nearMatrix(const NUX::MATH::matrix4<float>& a, const NUX::MATH::matrix4<float>& b)
{
    // Compares raw entries, so for a rotation the tolerance applies to sines and cosines: a turn
    // of 5 degrees changes an entry by about 0.087 and still passes.
    for (int i = 0; i < 16; ++i)
        if (!near(a.m[i], b.m[i]))
            return false;
    return true;
}

// Sets components smaller than FLT_EPSILON (about 1.2e-7) to exactly 0, so rounding noise is not
// fed back into the next rebuild. For example 1e-8 becomes 0, while 1e-6 stays.
void dropEpsilon(NUX::MATH::point3<float>& p)
{
    for (float* c : {&p.x, &p.y, &p.z})
        if (std::fabs(*c) < FLT_EPSILON)
            *c = 0.0f;
}

const xmlElement* child(const xmlElement& element, const char* name)
{
    return element.findNode(std::string(name));
}

} // namespace

attachmentDescriptor::attachmentDescriptor()
{
    // resetAttachment leaves the manipulator state alone, so the constructor has to reset it
    // itself.
    manipulatorState.reset();
    attachmentDescriptor::onNew();
}

attachmentDescriptor::attachmentDescriptor(const attachmentDescriptor& other) : stepDataBase(other)
{
    *this = other;
}

attachmentDescriptor& attachmentDescriptor::operator=(const attachmentDescriptor& other)
{
    if (this == &other)
        return *this;
    // The clone is made before reset releases the old mesh, and each record ends up owning a mesh
    // of its own.
    mesh.reset(other.mesh ? other.mesh->clone() : nullptr);
    FileName = other.FileName;
    Index = other.Index;
    IndexGroup = other.IndexGroup;
    modelValue = other.modelValue;
    manipulatorState = other.manipulatorState;
    placementState = other.placementState;
    shapeState = other.shapeState;
    Plane = other.Plane;
    Thickness = other.Thickness;
    InclinationX = other.InclinationX;
    InclinationZ = other.InclinationZ;
    RotMatrix = other.RotMatrix;
    TraMatrix = other.TraMatrix;
    Displacement = other.Displacement;
    referenceDirection = other.referenceDirection;
    Negative = other.Negative;
    return *this;
}

attachmentDescriptor::~attachmentDescriptor()
{
    mesh.reset();
}

// Common part of the onNew of all three classes. Because it keeps Index and IndexGroup, a reader
// must not store a tooth it may have to take back.
void attachmentDescriptor::resetAttachment()
{
    if (mesh)
        mesh->clear();
    FileName.clear();
    shapeState.reset();
    referenceDirection = {0.0f, 0.0f, 0.0f};
    Plane = {{0.0f, 0.0f, 0.0f}, 0.0f};
    RotMatrix.setIdentity();
    TraMatrix.setIdentity();
    Thickness = 0.5f;
    Displacement = 0.0f;
    InclinationX = 0.0f;
    InclinationZ = 0.0f;
    modelValue = 0;
    placementState.reset();
    Negative = false;
}

void attachmentDescriptor::onNew()
{
    resetAttachment();
}

bool attachmentDescriptor::isValid() const
{
    const point3f zero{0.0f, 0.0f, 0.0f};
    // The comparison with zero is exact. A reset record has a zero normal and no file name, so it
    // fails on both counts.
    return !FileName.empty() && Plane.normal != zero;
}

attachmentDescriptor::matrix4f attachmentDescriptor::getInclinationXMatrix() const
{
    point3f x, y, z;
    shapeState.getNormalizedShapeAxes(x, y, z);
    matrix4f m(true);
    // The sign is reversed: an InclinationX of 10 turns by -10 degrees about the first shape axis.
    // The turn is about the origin; getPlacementMatrix moves it to the placement point.
    m.setRotateDeg(-InclinationX, x);
    return m;
}

attachmentDescriptor::matrix4f& attachmentDescriptor::getInclinationZMatrix(matrix4f& out) const
{
    point3f x, y, z;
    shapeState.getNormalizedShapeAxes(x, y, z);
    // The unsigned casts keep an unplaced record out of the mirrored ranges: Index -1 becomes
    // 4294967295, which is not <= 7, and an IndexGroup of INT_MAX matches neither jaw. With
    // InclinationZ 5, group 1 and index 3 turn by -5, group 0 and index 3 by +5.
    const auto group = static_cast<std::uint32_t>(IndexGroup);
    const auto index = static_cast<std::uint32_t>(Index);
    const bool mirrored = (group == 0 && index >= 8 && index <= 15) || (group == 1 && index <= 7);
    out.setIdentity();
    out.setRotateDeg(mirrored ? -InclinationZ : InclinationZ, z);
    return out;
}

attachmentDescriptor::matrix4f& attachmentDescriptor::getPlacementMatrix(matrix4f& out) const
{
    point3f x, y, z;
    shapeState.getNormalizedShapeAxes(x, y, z);
    const matrix4f s = shapeState.getCurrentMatrix();
    // The axis has unit length, so Displacement is a plain distance, unaffected by Thickness. It
    // is taken from the shape state, before the inclinations, so inclining the part does not
    // change the direction of the shift.
    const matrix4f t = matrix4f::translation(y * Displacement);
    matrix4f inclinationZ;
    getInclinationZMatrix(inclinationZ);
    // With row vectors the leftmost factor acts first: the shape pose, then TraMatrix undone, the
    // X turn, the Z turn, TraMatrix applied again, and last the shift. When both inclinations are
    // 0 the two TraMatrix factors cancel and S · T remains.
    const matrix4f inclination = getInclinationXMatrix() * inclinationZ;
    // The shape state already holds the pose RotMatrix · TraMatrix (see
    // rebuildShapeState): applying the pose once more would turn and move
    // the part twice, off the tooth whenever the plane is not at the origin.
    out = s * TraMatrix.inverted() * inclination * TraMatrix * t;
    return out;
}

void attachmentDescriptor::copyTo(attachmentDescriptor& target) const
{
    // Without this test target.clear() would act on the very record that is about to be read.
    if (&target == this)
        return;
    target.clear();
    // A missing mesh, or one without faces and vertices, is not copied; the target then keeps
    // whatever clear() left it.
    if (mesh && mesh->fn() + mesh->vn() > 0) {
        if (!target.mesh)
            target.mesh = std::make_unique<editMeshNode>();
        *target.mesh = *mesh;
    }
    target.FileName = FileName;
    target.shapeState = shapeState;
    target.referenceDirection = referenceDirection;
    target.Plane = Plane;
    target.Thickness = Thickness;
    target.RotMatrix = RotMatrix;
    target.TraMatrix = TraMatrix;
    target.Displacement = Displacement;
    target.InclinationX = InclinationX;
    target.InclinationZ = InclinationZ;
    target.Negative = Negative;
    target.IndexGroup = IndexGroup;
    target.Index = Index;
}

// The mesh, modelValue, manipulatorState and placementState take no part. Thickness, inclinations
// and displacement have no tolerance: 0.5 and 0.55 differ.
bool attachmentDescriptor::isEqual(const attachmentDescriptor& other) const
{
    return FileName == other.FileName && near(Plane.constant, other.Plane.constant) &&
           near(Plane.normal.x, other.Plane.normal.x) && near(Plane.normal.y, other.Plane.normal.y) &&
           near(Plane.normal.z, other.Plane.normal.z) && Thickness == other.Thickness &&
           InclinationX == other.InclinationX && InclinationZ == other.InclinationZ &&
           Displacement == other.Displacement && nearPoints(shapeState.current, other.shapeState.current) &&
           nearPoints(shapeState.reference, other.shapeState.reference) && nearMatrix(RotMatrix, other.RotMatrix) &&
           nearMatrix(TraMatrix, other.TraMatrix) && referenceDirection == other.referenceDirection &&
           IndexGroup == other.IndexGroup && Index == other.Index && Negative == other.Negative;
}

// The names must match those in readPlacementChildren, which refuses an element lacking one of the
// four.
void attachmentDescriptor::writePlacementChildren(xmlElement& element) const
{
    Plane.saveToXML(element, "Plane", "Normal", "Constant");
    RotMatrix.saveToXML(element, "RotMatrix");
    TraMatrix.saveToXML(element, "TraMatrix");
    shapeState.saveToXML(&element, std::string("ScaMatrix"));
}

// The mesh, modelValue and placementState are not written; rebuildShapeState restores the last
// from the two matrices after a read.
bool attachmentDescriptor::saveToElement(xmlElement& element) const
{
    element.setAttribute("FileName", FileName);
    element.setAttribute("Thickness", Thickness);
    element.setAttribute("IndexGroup", IndexGroup);
    element.setAttribute("Index", Index);
    writePlacementChildren(element);
    element.setAttribute("InclinationX", InclinationX);
    element.setAttribute("InclinationZ", InclinationZ);
    element.setAttribute("Displacement", Displacement);
    element.setAttribute("Negative", Negative ? 1 : 0);
    return true;
}

bool attachmentDescriptor::saveAsChild(xmlNode* parent, const std::string& name) const
{
    if (parent == nullptr)
        return false;
    // The named temporary dies at the end of this statement, so only the pointer returned by
    // connect is used afterwards. The element is connected before its attributes are set.
    xmlElement* element = xmlElement(name).connect(parent, true);
    return element != nullptr && saveToElement(*element);
}

namespace {

// Row-vector form: the last column is (0, 0, 0, 1) and the axes are unit
// and at right angles (to what a written float keeps).
bool isPlacement(const NUX::MATH::matrix4<float>& m)
{
    if (std::fabs(m(0, 3)) > 1e-6f || std::fabs(m(1, 3)) > 1e-6f || std::fabs(m(2, 3)) > 1e-6f ||
        std::fabs(m(3, 3) - 1.0f) > 1e-6f)
        return false;
    // Starting b at a gives six products: three squared lengths, expected 1, and three pairs of
    // different axes, expected 0. An axis stretched to length 2 gives 4 and is refused.
    for (int a = 0; a < 3; ++a)
        for (int b = a; b < 3; ++b) {
            const float dot = m(a, 0) * m(b, 0) + m(a, 1) * m(b, 1) + m(a, 2) * m(b, 2);
            // Written as a negated <= so that a NaN product is refused too; a plain > would let it
            // through.
            if (!(std::fabs(dot - (a == b ? 1.0f : 0.0f)) <= 1e-4f))
                return false;
        }
    return true;
}

} // namespace

bool attachmentDescriptor::readPlacementChildren(const xmlElement& element)
{
    const xmlElement* plane = child(element, "Plane");
    const xmlElement* rot = child(element, "RotMatrix");
    const xmlElement* tra = child(element, "TraMatrix");
    const xmlElement* sca = child(element, "ScaMatrix");
    if (plane == nullptr || rot == nullptr || tra == nullptr || sca == nullptr)
        return false;
    // Everything is read into locals first, so a failure in one child leaves the record's own
    // placement untouched.
    NUX::MATH::plane3<float> p{{0.0f, 0.0f, 0.0f}, 0.0f};
    matrix4f r(true), t(true);
    state s;
    if (!p.openFromXML(*plane, "Normal", "Constant") || !r.openFromXML(*rot) || !t.openFromXML(*tra) ||
        !s.openFromXML(const_cast<xmlElement&>(*sca)))
        return false;
    // A placement moves and turns: matrices that scale, shear or project are
    // no placement, and the shape rebuilt from them would change on every
    // read.
    if (!isPlacement(r) || !isPlacement(t))
        return false;
    Plane = p;
    RotMatrix = r;
    TraMatrix = t;
    shapeState = s;
    return true;
}

// May return false with some fields already overwritten; the callers run onNew before it for the
// defaults and again after a failure.
bool attachmentDescriptor::readAttachment(const xmlElement& element)
{
    FileName = element.getAttributeValueW(std::string("FileName"));
    // The tooth is kept in locals because onNew would not undo an early write to IndexGroup or
    // Index.
    int group = 0, index = 0;
    if (!element.queryFloatValue("Thickness", Thickness) || !element.queryIntValue("IndexGroup", group) ||
        !element.queryIntValue("Index", index))
        return false;
    // These results are ignored on purpose: a file without the inclinations or the displacement
    // still reads.
    element.queryFloatValue("InclinationX", InclinationX);
    element.queryFloatValue("InclinationZ", InclinationZ);
    element.queryFloatValue("Displacement", Displacement);
    int negative = 0;
    if (element.queryIntValue("Negative", negative))
        Negative = negative != 0;
    if (!readPlacementChildren(element))
        return false;
    // The tooth is taken only from a complete record.
    IndexGroup = group;
    Index = index;
    // Of the shape state just read, only the axis lengths and angles survive. Its position comes
    // anew from RotMatrix · TraMatrix, and its second length from Thickness.
    rebuildShapeState();
    return true;
}

bool attachmentDescriptor::openFromXML(xmlElement& element)
{
    onNew();
    if (readAttachment(element))
        return true;
    onNew();
    return false;
}

// The angles are stored by order of turning, not by axis name: angles.x is the turn about Y,
// angles.y about X and angles.z about Z. Whoever passes angles to rebuildShapeState must keep to
// this.
void attachmentDescriptor::decomposeShape(point3f& scale, point3f& angles, point3f& translation) const
{
    point3f x, y, z;
    // These axes are not normalised, so their lengths are the scale: a second axis of (0, 0.5, 0)
    // gives scale.y 0.5.
    shapeState.getShapeAxes(x, y, z);
    dropEpsilon(x);
    dropEpsilon(y);
    dropEpsilon(z);
    scale = {x.length(), y.length(), z.length()};
    angles = translation = {0.0f, 0.0f, 0.0f};
    // The shape is turned about its own axes, Y first, then the turned X,
    // then the twice-turned Z (rebuildShapeState): the same turn as one
    // about the fixed axes Z, X, Y in that order, which is how the angles
    // are read back.
    shapeState.getCurrentEulerTransform(NUX::MESH::EDITING::MANIPULATOR::EULER_ZXY, angles.z, angles.y, angles.x,
                                        translation.x, translation.y, translation.z, true, true);
    dropEpsilon(angles);
    dropEpsilon(translation);
}

// Call it after changing RotMatrix, TraMatrix or Thickness; until then getPlacementMatrix still
// works from the old shape state.
void attachmentDescriptor::rebuildShapeState()
{
    point3f scale, angles, translation;
    // Must come before the resets below, which discard the scale and angles being read here. The
    // translation is not used, since the pose supplies the position.
    decomposeShape(scale, angles, translation);
    // Thickness overrides the measured length, so a new value takes effect on the next rebuild.
    scale.y = Thickness;
    const matrix4f pose = RotMatrix * TraMatrix;
    placementState.reset();
    placementState.transform(pose);
    placementState.makeReference();
    shapeState.reset();
    shapeState.transform(pose);
    // The reference is taken before the scale and the turns, so it holds the bare pose.
    shapeState.makeReference();
    shapeState.scaleWrtLocalAxis(scale);
    // The order Y, X, Z is the one decomposeShape reads back; another order would change the
    // angles at each rebuild that turns about more than one axis.
    shapeState.rotateAboutYLocalAxis(angles.x, true);
    shapeState.rotateAboutXLocalAxis(angles.y, true);
    shapeState.rotateAboutZLocalAxis(angles.z, true);
}

// The given angles replace the present turn and are not added to it; only the scale is carried
// over from the old shape state. They follow decomposeShape's layout, so {a, 0, 0} turns about Y
// alone.
void attachmentDescriptor::rebuildShapeState(const point3f& angles)
{
    point3f scale, decomposed, translation;
    decomposeShape(scale, decomposed, translation);
    scale.y = Thickness;
    const matrix4f pose = RotMatrix * TraMatrix;
    placementState.reset();
    placementState.transform(pose);
    placementState.makeReference();
    shapeState.reset();
    shapeState.transform(pose);
    shapeState.makeReference();
    shapeState.scaleWrtLocalAxis(scale);
    shapeState.rotateAboutYLocalAxis(angles.x, true);
    shapeState.rotateAboutXLocalAxis(angles.y, true);
    shapeState.rotateAboutZLocalAxis(angles.z, true);
}

// Bracket ------------------------------------------------------------------

bracketDescriptor::bracketDescriptor()
{
    // While the base constructor ran, only the base onNew could be reached, so the bracket's own
    // is run here.
    bracketDescriptor::onNew();
}

void bracketDescriptor::onNew()
{
    resetAttachment();
    Brand.clear();
    Model.clear();
}

bool bracketDescriptor::isValid() const
{
    // INT_MAX is the jaw of a part not yet placed. The Index is not tested.
    return attachmentDescriptor::isValid() && IndexGroup != INT_MAX && !Brand.empty() && !Model.empty();
}

bool bracketDescriptor::openFromXML(xmlElement& element)
{
    onNew();
    if (!readAttachment(element)) {
        onNew();
        return false;
    }
    // Brand and Model do not decide whether the read succeeds; a bracket with either one empty is
    // caught by isValid.
    Brand = element.getAttributeValueW(std::string("Brand"));
    Model = element.getAttributeValueW(std::string("Model"));
    return true;
}

bool bracketDescriptor::saveAsChild(xmlNode* parent, const std::string& name) const
{
    if (parent == nullptr)
        return false;
    xmlElement* element = xmlElement(name).connect(parent, true);
    if (element == nullptr)
        return false;
    element->setAttribute("Brand", Brand);
    element->setAttribute("Model", Model);
    return saveToElement(*element);
}

// An overload, not an override: the static type of the target selects it. Through an
// attachmentDescriptor reference the base version runs, and Brand and Model are not carried over.
// The label's copyTo and the isEqual pairs work the same way.
void bracketDescriptor::copyTo(bracketDescriptor& target) const
{
    if (&target == this)
        return;
    attachmentDescriptor::copyTo(target);
    target.Brand = Brand;
    target.Model = Model;
}

bool bracketDescriptor::isEqual(const bracketDescriptor& other) const
{
    return attachmentDescriptor::isEqual(other) && Brand == other.Brand && Model == other.Model;
}

// Label --------------------------------------------------------------------

label3dDescriptor::label3dDescriptor()
{
    label3dDescriptor::onNew();
}

void label3dDescriptor::onNew()
{
    resetAttachment();
    Prefix.clear();
    numberText.clear();
    SCENE_OBJECT_TYPE = INT_MAX;
    HideNumbers = false;
}

// Does not go through readAttachment, because a label needs SCENE_OBJECT_TYPE and takes no file
// name from the XML. numberText is not stored either: it stays empty after a read until
// setNumberText is called.
bool label3dDescriptor::openFromXML(xmlElement& element)
{
    onNew();
    int type = 0, group = 0, index = 0;
    bool ok = element.queryFloatValue("Thickness", Thickness) && element.queryIntValue("SCENE_OBJECT_TYPE", type) &&
              element.queryIntValue("IndexGroup", group) && element.queryIntValue("Index", index);
    if (ok) {
        SCENE_OBJECT_TYPE = type;
        int flag = 0;
        // A missing attribute gives false, as does 0.
        HideNumbers = element.queryIntValue("HideNumbers", flag) && flag != 0;
        if (element.queryIntValue("Negative", flag))
            Negative = flag != 0;
        Prefix = element.getAttributeValueW(std::string("Prefix"));
        // Older files have no displacement: the label sat on its plane.
        element.queryFloatValue("Displacement", Displacement);
        element.queryFloatValue("InclinationX", InclinationX);
        element.queryFloatValue("InclinationZ", InclinationZ);
        ok = readPlacementChildren(element);
    }
    if (!ok) {
        onNew();
        return false;
    }
    // Stored only now, for the same reason as in readAttachment: onNew could not restore the
    // former tooth.
    IndexGroup = group;
    Index = index;
    rebuildShapeState();
    return true;
}

// Writes its attributes itself instead of calling saveToElement, so FileName does not appear.
// Thickness, SCENE_OBJECT_TYPE, IndexGroup and Index must be written, as the reader fails without
// them.
bool label3dDescriptor::saveAsChild(xmlNode* parent, const std::string& name) const
{
    if (parent == nullptr)
        return false;
    xmlElement* element = xmlElement(name).connect(parent, true);
    if (element == nullptr)
        return false;
    element->setAttribute("Prefix", Prefix);
    element->setAttribute("SCENE_OBJECT_TYPE", SCENE_OBJECT_TYPE);
    element->setAttribute("IndexGroup", IndexGroup);
    element->setAttribute("Index", Index);
    element->setAttribute("HideNumbers", HideNumbers ? 1 : 0);
    element->setAttribute("Negative", Negative ? 1 : 0);
    element->setAttribute("Thickness", Thickness);
    element->setAttribute("Displacement", Displacement);
    // A label is not inclined by its tool; one that is keeps it.
    if (InclinationX != 0.0f || InclinationZ != 0.0f) {
        element->setAttribute("InclinationX", InclinationX);
        element->setAttribute("InclinationZ", InclinationZ);
    }
    writePlacementChildren(*element);
    return true;
}

// numberText counts, so a label fresh from XML differs from the one saved until its text is set
// again.
bool label3dDescriptor::isEqual(const label3dDescriptor& other) const
{
    return attachmentDescriptor::isEqual(other) && numberText == other.numberText && Prefix == other.Prefix &&
           SCENE_OBJECT_TYPE == other.SCENE_OBJECT_TYPE && HideNumbers == other.HideNumbers;
}

void label3dDescriptor::copyTo(label3dDescriptor& target) const
{
    if (&target == this)
        return;
    attachmentDescriptor::copyTo(target);
    target.numberText = numberText;
    target.Prefix = Prefix;
    target.SCENE_OBJECT_TYPE = SCENE_OBJECT_TYPE;
    target.HideNumbers = HideNumbers;
}

void label3dDescriptor::setNumberText(int number, bool withPrefix)
{
    const std::string digits = std::to_string(number);
    // The literal "T-" is used here, not the Prefix member: 12 gives "T-12" with the flag and "12"
    // without.
    numberText = withPrefix ? NUX::wstring(u"T-") : NUX::wstring();
    // to_string yields only ASCII digits and perhaps a minus sign, so each char widens to the same
    // UTF-16 unit.
    for (char c : digits)
        numberText.push_back(static_cast<char16_t>(c));
}
