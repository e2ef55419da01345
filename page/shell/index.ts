// What the page shell offers every other page module.
export { invoke, listen, isDesktopApp, isHosted } from './host';
export { app, auth, firestore, database, functions, loadFirestore } from './backend';
export {
  currentUser,
  authReady,
  relayStatus,
  relayCode,
  authError,
  setAuthError,
  studentAccess,
  accessRetry,
  isCourseOpen,
  type StudentAccess,
  type RelayStatus,
  type AccessRetry,
} from './cells';
export { theme, toggleTheme, readStoredTheme, applyTheme, type Theme } from './theme';
export {
  sendSignInLink,
  signOutStudent,
  signOutInBackground,
  fetchStudentAccess,
  retryAccessCheckNow,
  dismissDeclinedRelay,
  initAuth,
} from './signin';
export { withTimeout } from './timeout';
