// The back-end app handle, from the web configuration; every client is made from it.
import { initializeApp } from 'firebase/app';
import { webConfig } from './config';

export const app = initializeApp(webConfig);
