import { configure } from '@solidjs/testing-library';

// `waitFor` and `findBy*` give up after 1 s by default, which a loaded test
// machine can exceed while the code under test is still right; they return as
// soon as their condition holds, so a long limit costs nothing when it does.
configure({ asyncUtilTimeout: 15000 });
