/**
 * A stand-in for the student page, bundled for the browser and served from
 * another origin than the local cloud. It connects the SDK the way the page
 * does and reports what it could do in `window.__state`.
 */
import { initializeApp } from 'firebase/app';
import {
  browserLocalPersistence,
  connectAuthEmulator,
  indexedDBLocalPersistence,
  initializeAuth,
  isSignInWithEmailLink,
  sendSignInLinkToEmail,
  signInWithEmailLink,
} from 'firebase/auth';
import { connectDatabaseEmulator, forceWebSockets, getDatabase, onValue, ref, set } from 'firebase/database';
import { collection, connectFirestoreEmulator, getDocs, getFirestore, query, where } from 'firebase/firestore/lite';
import { connectFunctionsEmulator, getFunctions, httpsCallable } from 'firebase/functions';

const params = new URLSearchParams(location.search);
if (params.get('cloud')) localStorage.setItem('cloud', params.get('cloud')!);
const port = Number(localStorage.getItem('cloud'));
const state: Record<string, unknown> = {};
(window as any).__state = state;

const app = initializeApp({
  projectId: 'demo-tavrel',
  apiKey: 'demo-api-key',
  databaseURL: `http://127.0.0.1:${port}?ns=demo-tavrel-default-rtdb`,
});
const auth = initializeAuth(app, { persistence: [indexedDBLocalPersistence, browserLocalPersistence] });
connectAuthEmulator(auth, `http://127.0.0.1:${port}`, { disableWarnings: true });
const firestore = getFirestore(app);
connectFirestoreEmulator(firestore, '127.0.0.1', port);
forceWebSockets();
const db = getDatabase(app);
connectDatabaseEmulator(db, '127.0.0.1', port);
const functions = getFunctions(app);
connectFunctionsEmulator(functions, '127.0.0.1', port);

(window as any).requestLink = async (email: string) => {
  localStorage.setItem('email', email);
  await sendSignInLinkToEmail(auth, email, { url: `http://127.0.0.1:${port}/auth-relay`, handleCodeInApp: true });
};

async function afterSignIn() {
  state.email = auth.currentUser?.email;
  state.access = (await httpsCallable(functions, 'getStudentAccess')()).data;
  const courses = await getDocs(query(collection(firestore, 'courses'), where('status', '==', 'published')));
  state.courses = courses.docs.map((d) => d.id);
  await set(ref(db, `auth_callbacks/${crypto.randomUUID()}`), { status: 'pending' });
  state.wrote = true;
  onValue(ref(db, 'sessions/python-live'), (snapshot) => {
    state.session = snapshot.val();
  });
}

if (isSignInWithEmailLink(auth, location.href)) {
  signInWithEmailLink(auth, localStorage.getItem('email')!, location.href)
    .then(afterSignIn)
    .catch((error) => (state.error = String(error)));
}
state.loaded = true;
