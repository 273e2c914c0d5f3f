// The demo school the server starts with: users, schools, a current school
// year with terms, programmes, classes with pupils, the teacher's subjects,
// assessments that exercise every screen, and a few marked papers. Seeding
// runs once per data folder; later starts only apply the teacher settings.
#pragma once

namespace gw::demo {

struct World;

// Caller holds the store lock.
void seed(World& world);

}  // namespace gw::demo
