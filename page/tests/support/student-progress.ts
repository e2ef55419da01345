// Writes a student's self-paced progress record as the page would, through
// the Firebase SDK signed in as that student, for tests that need a course
// already under way.
import { deleteApp, initializeApp } from 'firebase/app';
import { connectAuthEmulator, inMemoryPersistence, initializeAuth, signInWithCustomToken } from 'firebase/auth';
import { connectFirestoreEmulator, doc, getFirestore, setDoc, Timestamp } from 'firebase/firestore/lite';
import { localBuildConfig } from '../../build-config';
import type { FixtureCloud } from './fixture-cloud';

export interface ProgressWrite {
  completedLessons: string[];
  /** "<lessonId>:<stepId>" keys. */
  completedSteps: string[];
}

export async function writeStudentProgress(cloud: FixtureCloud, email: string, courseId: string, progress: ProgressWrite): Promise<void> {
  const app = initializeApp(localBuildConfig().webConfig, `progress-${Math.random()}`);
  try {
    const auth = initializeAuth(app, { persistence: inMemoryPersistence });
    connectAuthEmulator(auth, cloud.origin, { disableWarnings: true });
    const { user } = await signInWithCustomToken(auth, await cloud.customToken(email));
    const firestore = getFirestore(app);
    const { hostname, port } = new URL(cloud.origin);
    connectFirestoreEmulator(firestore, hostname, Number(port));
    const now = Timestamp.now();
    await setDoc(doc(firestore, 'progress', user.uid, 'courses', courseId), {
      enrolled_at: now,
      last_accessed: now,
      completed_lessons: progress.completedLessons,
      step_completions: Object.fromEntries(progress.completedSteps.map((key) => [key, { completed_at: now, notes: null }])),
    });
  } finally {
    await deleteApp(app);
  }
}
