// Which session deliveries mean "this course has just gone live". The first
// delivery of each course only sets where it starts from (a class already
// live when the app opened is on the course card, not news); after that each
// change from not live to live counts once, however many updates follow
// while it stays live.

export class LiveGoingDetector {
  private live = new Map<string, boolean>();

  /** Records a delivery; true when `courseId` went live with it. */
  deliver(courseId: string, live: boolean): boolean {
    const before = this.live.get(courseId);
    this.live.set(courseId, live);
    return before === false && live;
  }

  /** Forgets courses no longer followed, so following one again starts afresh. */
  keepOnly(courseIds: ReadonlySet<string>): void {
    for (const id of [...this.live.keys()]) if (!courseIds.has(id)) this.live.delete(id);
  }
}

/** Tag of a course's notification, which comes back with a click on it. */
export const classLiveTag = (courseId: string) => `class-live:${courseId}`;

export function courseOfTag(tag: unknown): string | null {
  if (typeof tag !== 'string' || !tag.startsWith('class-live:')) return null;
  const courseId = tag.slice('class-live:'.length);
  return courseId ? courseId : null;
}
