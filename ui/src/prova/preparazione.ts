import { configure } from "@testing-library/react";

// The tests run beside the whole build and the other suites: a page that renders a long
// help document can take seconds there, so the waits give up only after 10 s. A wait
// that succeeds returns as soon as its condition holds.
configure({ asyncUtilTimeout: 10_000 });
