// The Cloud Functions client (default region). Created when the enrollment
// gate first asks for a signed-in account's access, not at start: the
// sign-in view needs only auth.
import { connectFunctionsEmulator, getFunctions } from 'firebase/functions';
import { app } from './firebase-app';
import { localCloudOrigin } from './config';

export const functions = getFunctions(app);

if (localCloudOrigin) {
  const { hostname, port } = new URL(localCloudOrigin);
  connectFunctionsEmulator(functions, hostname, Number(port));
}
