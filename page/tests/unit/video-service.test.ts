import { describe, expect, it } from 'vitest';
import { embedAddress, videoIdFromAddress } from '../../modules/video-service';

describe('videoIdFromAddress', () => {
  it.each([
    ['bare id', 'dQw4w9WgXcQ', 'dQw4w9WgXcQ'],
    ['bare id with blanks around it', '  dQw4w9WgXcQ \n', 'dQw4w9WgXcQ'],
    ['watch address', 'https://www.youtube.com/watch?v=dQw4w9WgXcQ', 'dQw4w9WgXcQ'],
    ['watch address with extra parameters', 'https://www.youtube.com/watch?list=PL1&v=abc&t=42s', 'abc'],
    ['embed address', 'https://www.youtube.com/embed/dQw4w9WgXcQ?start=3', 'dQw4w9WgXcQ'],
    ['main domain without www', 'https://youtube.com/embed/xyz/', 'xyz'],
    ['empty v falls back to the path', 'https://m.youtube.com/shorts/short1?v=', 'short1'],
    ['short link', 'https://youtu.be/dQw4w9WgXcQ?t=10', 'dQw4w9WgXcQ'],
    ['short link without a path', 'https://youtu.be/', null],
    ['main site root', 'https://www.youtube.com/', null],
    ['other host', 'https://vimeo.com/123456', null],
    ['media file', 'http://127.0.0.1:9500/media/intro.mp4', null],
    ['not an address', 'not a video', null],
    ['12 characters is not a bare id', 'dQw4w9WgXcQQ', null],
    ['empty', '   ', null],
    ['missing', undefined, null],
  ])('%s', (_name, text, id) => {
    expect(videoIdFromAddress(text)).toBe(id);
  });

  it('builds the player address with the id escaped', () => {
    expect(embedAddress('a/b?c', 'autoplay=1')).toBe('http://127.0.0.1:9500/embed/a%2Fb%3Fc?autoplay=1'); // the local build's stand-in
  });
});
