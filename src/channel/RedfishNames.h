#pragma once
// Member names of the Redfish protocol that kavo reads and the controller
// simulator writes. One definition for both sides, so a wrong name cannot
// pass on both; the tests pin each text as written by hand.
namespace RedfishNames {

// The number of members of a collection ("Members" array).
constexpr char kMembersOdataCount[] = "Members@odata.count";

} // namespace RedfishNames
