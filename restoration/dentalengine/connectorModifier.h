// The editor of one bridge connector: the two outlines that tie the tube to
// its crowns and the two contact points. Moving an outline point moves the
// matching vertex of the tube's cap and centres that end's contact point in
// the outline again; moving a contact point slides that
// end's whole outline by the same motion, cast along the connector's axis
// back onto the crown. After every change the tube's middle ring is
// centred again. The editor works on the records it is given (it owns
// neither) and never changes the crowns.
#pragma once

#include "restoration/dentalengine/connectorCreation.h"

#include <cstdint>

namespace NUX::DENTALENGINE {

class connectorModifier {
public:
    connectorModifier() = default;
    connectorModifier(const connectorModifier&) = delete;
    connectorModifier& operator=(const connectorModifier&) = delete;

    // Edits `creation` and `geometry` (not owned; both with two crowns and a
    // built tube) of connector slot (tooth, jaw).
    void set(connectorCreationDescriptor* creation, connectorGeometryDescriptor* geometry, std::uint64_t tooth,
             std::uint64_t jaw);
    void clear();
    bool isSet() const { return creation_ != nullptr && geometry_ != nullptr; }

    // Outline point i of end j to `point` on face `face` of crown j; the cap
    // vertex follows and the end's contact point moves to the crown point
    // nearest the outline's middle. False (nothing changed) for an end,
    // point or face out of range.
    bool moveOutlinePoint(unsigned end, std::size_t i, const point3f& point, std::uint32_t face);
    // The contact point of end j to `point` on face `face` of crown j: every
    // outline point of that end moves by the same shift and is cast along
    // the connector's axis onto the crown patch around the new contact. When
    // one of them misses, the move is refused as a whole: contact point,
    // face and outline keep what they had, and false.
    bool moveEndPoint(unsigned end, const point3f& point, std::uint32_t face);

    // Outline points of the last refused end move that met the crown.
    std::uint32_t lastHits = 0;
    std::uint64_t toothIndex = 0, jaw = 0;
    connectorCreationDescriptor* creation() const { return creation_; }
    connectorGeometryDescriptor* geometry() const { return geometry_; }

private:
    // The tube's cap vertices of end j onto its outline, the middle ring centred.
    void updateEnd(unsigned end);
    void recentreContact(unsigned end);

    connectorCreationDescriptor* creation_ = nullptr;
    connectorGeometryDescriptor* geometry_ = nullptr;
};

} // namespace NUX::DENTALENGINE
