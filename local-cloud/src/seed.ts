import { DEMO_COURSES, DEMO_ENROLLMENTS } from './demo-material.ts';
import { toFields } from './firestore/encode.ts';
import type { DocumentStore, StoredDoc } from './firestore/store.ts';
import { nowTimestamp } from './firestore/values.ts';
import type { RealtimeDatabase } from './rtdb/database.ts';

/**
 * Replaces the course material, the enrollment records and the live-class
 * nodes with the demo set. Accounts, progress and questions are kept.
 */
export function seedDemoMaterial(store: DocumentStore, db: RealtimeDatabase): void {
  store.deleteUnder(['courses/', 'enrollments/']);
  const time = nowTimestamp();
  const docs = new Map<string, StoredDoc | null>();
  const put = (docPath: string, data: Record<string, unknown>) =>
    docs.set(docPath, { fields: toFields(data), createTime: time, updateTime: time });
  for (const course of DEMO_COURSES) {
    const { lessons, id, ...fields } = course;
    put(`courses/${id}`, fields);
    for (const lesson of lessons) {
      const { id: lessonId, timeline, ...lessonFields } = lesson;
      put(`courses/${id}/lessons/${lessonId}`, lessonFields);
      timeline?.forEach((entry, i) => put(`courses/${id}/lessons/${lessonId}/timeline/e${String(i).padStart(3, '0')}`, entry));
    }
  }
  for (const [email, access] of Object.entries(DEMO_ENROLLMENTS)) put(`enrollments/${email}`, access);
  store.apply(docs);
  db.set(['sessions'], null, 'server');
  db.set(['broadcasts'], null, 'server');
}

export function hasCourseMaterial(store: DocumentStore): boolean {
  return store.collection('courses').length > 0;
}
