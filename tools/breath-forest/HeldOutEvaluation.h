#pragma once

// Runs whole breath analyses on captures made from voices, phrases, breath
// shapes and levels the forest was not trained on, and prints how well the
// regions cover the breaths (start and end within 30 ms).
void evaluateOnHeldOutCaptures();
