// Reactive state shared by every view. The sign-in machinery writes it.
import { createSignal } from 'solid-js';
import type { User } from 'firebase/auth';

/** What getStudentAccess answers for the signed-in account. */
export interface StudentAccess {
  enrolled?: boolean;
  fullAccess?: boolean;
  courseIds?: string[];
}

/** "declined": the person who opened the link answered "This wasn't me"; the attempt is over. */
export type RelayStatus = 'waiting' | 'signing-in' | 'error' | 'declined' | null;

/**
 * The access check of a signed-in account could not reach the service:
 * "waiting" for the next try, "checking" while one runs; null otherwise.
 */
export type AccessRetry = 'waiting' | 'checking' | null;

export const [currentUser, setCurrentUser] = createSignal<User | null>(null);
export const [authReady, setAuthReady] = createSignal(false);
export const [relayStatus, setRelayStatus] = createSignal<RelayStatus>(null);
/** The confirmation code of the latest relay attempt, which the relay page shows too. */
export const [relayCode, setRelayCode] = createSignal<string | null>(null);
export const [authError, setAuthError] = createSignal<string | null>(null);
export const [studentAccess, setStudentAccess] = createSignal<StudentAccess | null>(null);
export const [accessRetry, setAccessRetry] = createSignal<AccessRetry>(null);

/** A course is open when the account has full access or the course is named. */
export function isCourseOpen(access: StudentAccess | null | undefined, courseId: string): boolean {
  if (!access) return false;
  return access.fullAccess === true || (Array.isArray(access.courseIds) && access.courseIds.includes(courseId));
}
